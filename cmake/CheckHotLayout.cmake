# Checks the linker's map of the program: the functions of a running board's tick (marked
# [[gnu::hot]], so the compiler puts each in a .text.hot section) lie together in one stretch of
# the code, with no other function between them; and, given the layout script the link used
# (cmake/BoardLayout.ld), that the stretch of the board's code it asks for exists and that most
# of the sections it names are still in the program (a list gone stale after large changes of
# the code lays out nothing: tools/board_layout.py writes it afresh).
# A stale list fails the project's own builds (STRICT: those with the tests); elsewhere, where
# another compiler may name or inline its functions otherwise, it is a warning.
#   cmake -DMAP=<map file> -DMINIMUM=<count> [-DLAYOUT=<layout script> [-DSTRICT=ON]]
#         -P CheckHotLayout.cmake
file(READ "${MAP}" map)
# Only the layout: the sections discarded as unused are listed before it.
string(FIND "${map}" "Linker script and memory map" layout)
if(layout LESS 0)
  message(FATAL_ERROR "${MAP}: not a linker map")
endif()
string(SUBSTRING "${map}" ${layout} -1 map)
string(REGEX REPLACE ";" "," map "${map}")
string(REGEX REPLACE "\n" ";" lines "${map}")
set(section "")
set(hot 0)
set(ended FALSE)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^ \\.text|^ +0x[0-9a-f]+ +0x[0-9a-f]+ ")
    continue()
  endif()
  if(line MATCHES "^ (\\.text[^ ]*)")
    set(section "${CMAKE_MATCH_1}")
  endif()
  # The address and size of the section named on this line or the one before.
  if(NOT line MATCHES "0x[0-9a-f]+ +0x([0-9a-f]+) ")
    continue()
  endif()
  if(CMAKE_MATCH_1 MATCHES "^0+$" OR section STREQUAL "")
    continue()  # empty, or not an input section of code
  endif()
  if(section MATCHES "^\\.text\\.hot(\\.|$)")
    if(ended)
      message(FATAL_ERROR "${MAP}: ${section} lies apart from the other hot functions")
    endif()
    math(EXPR hot "${hot} + 1")
  elseif(hot GREATER 0)
    set(ended TRUE)
  endif()
  set(section "")
endforeach()
if(hot LESS MINIMUM)
  message(FATAL_ERROR "${MAP}: ${hot} hot functions laid out together, fewer than ${MINIMUM}")
endif()
message(STATUS "The tick's ${hot} hot functions lie together")

if(DEFINED LAYOUT)
  # The patterns of the script, one a line (the tick's line among them), against the input
  # sections the map shows in the stretch, the tick's own not counted.
  file(STRINGS "${LAYOUT}" named REGEX "^    [^/ ]")
  list(LENGTH named wanted)
  math(EXPR wanted "${wanted} - 1")
  string(FIND "${map}" "\n.text.board " start)
  if(start LESS 0)
    message(FATAL_ERROR "${MAP}: no .text.board: the layout script ${LAYOUT} was not used")
  endif()
  string(SUBSTRING "${map}" ${start} -1 stretch)
  string(SUBSTRING "${stretch}" 1 -1 stretch)
  # The stretch ends where the next output section begins: a line that starts with a dot.
  string(REGEX MATCH "\n\\.[a-z]" next "${stretch}")
  string(FIND "${stretch}" "${next}" end)
  string(SUBSTRING "${stretch}" 0 ${end} stretch)
  string(REGEX MATCHALL "\n \\.text[^\n]*" placed "${stretch}")
  string(REGEX MATCHALL "\n \\.text\\.hot[^\n]*" hotPlaced "${stretch}")
  list(LENGTH placed got)
  list(LENGTH hotPlaced hotGot)
  math(EXPR got "${got} - ${hotGot}")
  math(EXPR least "${wanted} * 8 / 10")
  if(got LESS least)
    set(level WARNING)
    if(STRICT)
      set(level FATAL_ERROR)
    endif()
    message(${level} "${MAP}: only ${got} of the ${wanted} sections that ${LAYOUT} names are "
      "in the program: run tools/board_layout.py to write it afresh")
  endif()
  message(STATUS "The board's code lies together: ${got} of the ${wanted} sections named")
endif()
