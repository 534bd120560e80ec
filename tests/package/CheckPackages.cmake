# Makes the .deb and the .tar.gz of this build in a temporary folder, unpacks them and checks
# what they hold: the program, which starts and ends in the shipped integrity record and block
# (nothing stripped it on the way), the man page and the README; and the .deb's metadata.
#   cmake -DBUILD_DIR=<build folder> -P CheckPackages.cmake
cmake_minimum_required(VERSION 3.25)
find_program(CPACK cpack REQUIRED)
find_program(DPKG_DEB dpkg-deb REQUIRED)
set(shipped "${BUILD_DIR}/quorvale")
execute_process(COMMAND mktemp -d OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
set(failures "")
macro(fail message)
  list(APPEND failures "${message}")
endmacro()

# The last 233 bytes of a file, in hex.
function(read_tail path out)
  file(SIZE "${path}" size)
  math(EXPR at "${size} - 233")
  file(READ "${path}" tail OFFSET ${at} HEX)
  set(${out} "${tail}" PARENT_SCOPE)
endfunction()

function(check_unpacked what root)
  foreach(part bin/quorvale share/man/man1/quorvale.1 share/doc/quorvale/README.md)
    if(NOT EXISTS "${root}/${part}")
      fail("${what}: no ${part}")
    endif()
  endforeach()
  set(program "${root}/bin/quorvale")
  if(NOT EXISTS "${program}")
    set(failures "${failures}" PARENT_SCOPE)
    return()
  endif()
  read_tail("${shipped}" expected)
  read_tail("${program}" packaged)
  if(NOT packaged STREQUAL expected)
    fail("${what}: the program's integrity record and block are not the shipped ones")
  endif()
  # The start checks the whole file against its record before it reads the command line.
  execute_process(COMMAND "${program}" /H INPUT_FILE /dev/null RESULT_VARIABLE status
    OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT status EQUAL 255 OR NOT said MATCHES "^Quorvale  1\\.1")
    fail("${what}: /H gave ${status}: ${said}")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND "${CPACK}" -G "DEB;TGZ" -B "${work}" WORKING_DIRECTORY "${BUILD_DIR}"
  RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
file(GLOB deb "${work}/*.deb")
file(GLOB tgz "${work}/*.tar.gz")
if(NOT status EQUAL 0 OR NOT deb OR NOT tgz)
  fail("cpack gave ${status}: ${said}")
else()
  execute_process(COMMAND "${DPKG_DEB}" -x "${deb}" "${work}/deb" COMMAND_ERROR_IS_FATAL ANY)
  check_unpacked(".deb" "${work}/deb/usr")
  execute_process(COMMAND "${DPKG_DEB}" -f "${deb}" Maintainer Section Depends Description
    OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
  foreach(field "Maintainer: [^\n]+<[^\n]+>" "Section: utils" "Depends: libc6 \\(>= [0-9.]+\\)\n"
      "Description: world-time clock")
    if(NOT fields MATCHES "${field}")
      fail(".deb: no ${field} in\n${fields}")
    endif()
  endforeach()

  file(MAKE_DIRECTORY "${work}/tgz")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${tgz}" WORKING_DIRECTORY "${work}/tgz"
    COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB top "${work}/tgz/*")
  check_unpacked(".tar.gz" "${top}")
endif()

file(REMOVE_RECURSE "${work}")
if(failures)
  list(JOIN failures "\n" report)
  message(FATAL_ERROR "${report}")
endif()
