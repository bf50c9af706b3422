# The licence has one source, LICENSE: its first line names it ("MIT
# License"), its Copyright line says whose the work is, and the rest is
# its text.  The .exe's version resource reads the Copyright line at build
# time; every place here that states the licence by hand is compared with
# it whole, and named when it differs:
#   README.md         the first paragraph under "## Licence", whole
#   debian/copyright  every Copyright and License field, and the licence's text
# (The shipped notices' header sentence is checked as it ships, by
# .ci/metadata.py.)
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

set(failed FALSE)
# fail(<message>...): report one place that differs.
function(fail)
  string(JOIN "" message ${ARGN})
  message("FAIL: ${message}")
  set(failed TRUE PARENT_SCOPE)
endfunction()

# README's licence paragraph, its lines joined by spaces.
set(sentence "numtables is free software under the ${name} licence: see [LICENSE](LICENSE). "
             "${copyright}.")
string(JOIN "" sentence ${sentence})
file(READ "${top}/README.md" readme)
set(paragraph "")
if(readme MATCHES "\n## Licence[^\n]*\n+([^\n]+(\n[^\n]+)*)")
  string(REGEX REPLACE "[ \n]+" " " paragraph "${CMAKE_MATCH_1}")
endif()
if(NOT paragraph STREQUAL sentence)
  fail("README.md's first paragraph under '## Licence' says\n  '${paragraph}'\n"
       "where LICENSE has it\n  '${sentence}'")
endif()

# Every field of debian/copyright that names holders or a licence.
file(STRINGS "${top}/debian/copyright" fields REGEX "^(Copyright|License):")
if(NOT fields)
  fail("debian/copyright has no Copyright or License field")
endif()
foreach(field IN LISTS fields)
  if(NOT field STREQUAL "Copyright: ${holders}" AND NOT field STREQUAL "License: ${dep5}")
    fail("debian/copyright says '${field}'; LICENSE: 'Copyright: ${holders}', 'License: ${dep5}'")
  endif()
endforeach()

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
  fail("debian/copyright's paragraph 'License: ${dep5}' is not LICENSE's text")
endif()

if(failed)
  message(FATAL_ERROR "The places above do not state the licence as LICENSE does")
endif()
message("passed: README.md and debian/copyright state LICENSE's ${name} " "licence, '${copyright}'")
