# The documents that list the programs name each of them, and NEWS tells
# of it: a program added to programs.txt fails here until every list has it.  The README also
# gives its size on Windows, where each of its lines ends in CR LF.
#
# usage: cmake -DPROGRAM=NAME -P tests/program-lists.cmake   (any folder)

get_filename_component(top "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
include("${top}/cmake/NumtablesRelease.cmake")
numtables_programs(programs)
file(READ "${top}/tests/expected/${PROGRAM}.out" output)
string(LENGTH "${output}" size)
string(REGEX MATCHALL "\n" ends "${output}")
list(LENGTH ends lines)
math(EXPR crlf_size "${size} + ${lines}")
set(crlf_sized "${crlf_size} bytes for `${PROGRAM}`")

# document | what names the program there | where
set(places
    "README.md|- `${PROGRAM}` |the list at the top"
    "README.md|`bin\\${PROGRAM}.exe`|the .zip's contents"
    "README.md|${crlf_sized}|the sizes on Windows, as '${crlf_sized}'"
    "README.md|`man ${PROGRAM}`|the .deb's manual pages"
    "debian/control|  * ${PROGRAM} |the description's list"
    "bench/README.md|| ${PROGRAM} | |the table (bench/run.sh --update)")
foreach(other IN LISTS programs)
  if(NOT other STREQUAL PROGRAM)
    list(APPEND places "man/${other}.1|.Xr ${PROGRAM} 1|SEE ALSO")
  endif()
endforeach()

set(failed FALSE)
foreach(place IN LISTS places)
  string(FIND "${place}" "|" bar)
  string(SUBSTRING "${place}" 0 ${bar} file)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${place}" ${bar} -1 rest)
  string(FIND "${rest}" "|" bar REVERSE)
  string(SUBSTRING "${rest}" 0 ${bar} text)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${rest}" ${bar} -1 where)
  file(READ "${top}/${file}" content)
  string(REPLACE "\n" " " content "${content}")
  string(FIND "${content}" "${text}" at)
  if(at EQUAL -1)
    message("FAIL: ${file} does not name ${PROGRAM} in ${where}")
    set(failed TRUE)
  endif()
endforeach()
# NEWS tells of every program, as a word of its own (not inside another
# program's name): a new one in a line under `Not yet released`.
file(READ "${top}/NEWS" news)
if(NOT news MATCHES "(^|[^A-Za-z0-9_-])${PROGRAM}([^A-Za-z0-9_-]|$)")
  message("FAIL: NEWS does not name ${PROGRAM}: add a line under `Not yet released`")
  set(failed TRUE)
endif()

if(failed)
  message(FATAL_ERROR "${PROGRAM} is missing from the lists above")
endif()
message("passed: ${PROGRAM} is named in every list")
