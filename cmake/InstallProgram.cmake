# Part of the install (see CMakeLists.txt): puts the program file at its place, keeping the
# settings of an intact copy there. QUORVALE_ATTACH, QUORVALE_PROGRAM and QUORVALE_BINDIR are set
# just before.
if(IS_ABSOLUTE "${QUORVALE_BINDIR}")
  set(quorvaleInstalled "${QUORVALE_BINDIR}/quorvale")
else()
  set(quorvaleInstalled "${CMAKE_INSTALL_PREFIX}/${QUORVALE_BINDIR}/quorvale")
endif()
set(quorvaleTarget "$ENV{DESTDIR}${quorvaleInstalled}")
get_filename_component(quorvaleDir "${quorvaleTarget}" DIRECTORY)
file(MAKE_DIRECTORY "${quorvaleDir}")
execute_process(COMMAND "${QUORVALE_ATTACH}" --install "${QUORVALE_PROGRAM}" "${quorvaleTarget}"
  OUTPUT_VARIABLE quorvaleSaid OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE quorvaleFailed)
if(quorvaleFailed)
  message(FATAL_ERROR "Cannot install ${quorvaleTarget}")
endif()
message(STATUS "${quorvaleSaid}")
# As the other files are recorded: without DESTDIR.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${quorvaleInstalled}")
