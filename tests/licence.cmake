# The licence has one source, LICENSE: its first line names it ("MIT
# License"), its Copyright line says whose the work is, and the rest is
# its text.  The .exe's version resource reads the Copyright line at build
# time; every place that states the licence by hand is compared with it
# here, and named when it differs:
#   README.md                  "under the MIT licence" and the Copyright line
#   debian/copyright           its Copyright field and the licence's text
#   cmake/archive-steps.cmake  the notices' header, "under the MIT licence"
#
# usage: cmake -P tests/licence.cmake   (from anywhere)

get_filename_component(top "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
file(READ "${top}/LICENSE" licence)
if(NOT licence MATCHES "^([^\n]+) License\n\n(Copyright \\(c\\) ([^\n]+))\n\n(.+)$")
  message(FATAL_ERROR "LICENSE is not 'NAME License', a blank line, 'Copyright (c) HOLDERS', "
                      "a blank line and the licence's text")
endif()
set(name "${CMAKE_MATCH_1}")
set(copyright "${CMAKE_MATCH_2}")
set(holders "${CMAKE_MATCH_3}")
set(text "${CMAKE_MATCH_4}")
# The short names of debian/copyright's format for the licences LICENSE may name.
set(dep5_MIT Expat)
if(NOT dep5_${name})
  message(FATAL_ERROR "LICENSE names the ${name} licence, whose name in debian/copyright "
                      "this check does not know: add it to tests/licence.cmake")
endif()
set(dep5 "${dep5_${name}}")

# found(<file> <text> <where>): <file>, its lines joined by spaces, holds <text>.
set(failed FALSE)
function(found file text where)
  file(READ "${top}/${file}" content)
  string(REGEX REPLACE "[ \n]+" " " content "${content}")
  string(FIND "${content}" "${text}" at)
  if(at EQUAL -1)
    message("FAIL: ${file} does not say '${text}' (${where}), as LICENSE has it")
    set(failed TRUE PARENT_SCOPE)
  endif()
endfunction()

found(README.md "under the ${name} licence" "its licence")
found(README.md "${copyright}." "its copyright line")
found(debian/copyright "Copyright: ${holders} License: ${dep5}" "the Copyright field of Files: *")
found(cmake/archive-steps.cmake "numtables itself is under the ${name} licence, in LICENSE."
      "the notices' header")

# debian/copyright's stand-alone licence paragraph: LICENSE's text, each
# line indented by one space, a blank line written " .".
string(REGEX REPLACE "\n$" "" indented "${text}")
string(REPLACE "\n" "\n " indented " ${indented}")
string(REPLACE "\n \n" "\n .\n" indented "${indented}")
file(READ "${top}/debian/copyright" copyright_file)
string(FIND "${copyright_file}" "\n\nLicense: ${dep5}\n" at REVERSE)
set(paragraph "")
if(NOT at EQUAL -1)
  string(SUBSTRING "${copyright_file}" ${at} -1 paragraph)
  string(REGEX REPLACE "^\n\nLicense: [^\n]+\n" "" paragraph "${paragraph}")
  string(REGEX REPLACE "\n\n.*|\n$" "" paragraph "${paragraph}")
endif()
if(NOT paragraph STREQUAL indented)
  message("FAIL: debian/copyright's paragraph 'License: ${dep5}' is not LICENSE's text")
  set(failed TRUE)
endif()

if(failed)
  message(FATAL_ERROR "The places above do not state the licence as LICENSE does")
endif()
message("passed: README.md, debian/copyright and the notices' header state LICENSE's ${name} "
        "licence, '${copyright}'")
