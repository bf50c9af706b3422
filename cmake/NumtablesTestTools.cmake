# A check that can't run here is a skipped test that says why, named in
# configure's closing line (who only builds the programs needs none of it);
# in strict mode (NUMTABLES_STRICT=1 in the environment, as .ci/run sets, not
# CI=true) an error: a run that passes has done all that it claims.
include_guard(GLOBAL)

function(numtables_cannot_check message)
  if("$ENV{NUMTABLES_STRICT}")
    message(FATAL_ERROR "${message}.\nStrict mode (NUMTABLES_STRICT) lets no check go missing.")
  endif()
  set_property(GLOBAL APPEND PROPERTY NUMTABLES_CANNOT_CHECK "${message}")
endfunction()

function(_numtables_cannot_check_say)
  get_property(messages GLOBAL PROPERTY NUMTABLES_CANNOT_CHECK)
  if(messages)
    list(REMOVE_DUPLICATES messages)
    list(JOIN messages "; " messages)
    message(STATUS "Tests that will be skipped here: ${messages}")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _numtables_cannot_check_say)

# numtables_need(<var> <tool> <package>): <var> is the path of <tool>, which
# a test needs, or "" with reason_<var> saying why.
function(numtables_need var tool package)
  find_program(${var} NAMES ${tool})
  set(${var} "${${var}}" PARENT_SCOPE)
  if(NOT ${var})
    set(reason "${tool} is not installed: apt-get install ${package}")
    numtables_cannot_check("${reason}")
    set(${var} "" PARENT_SCOPE)
    set(reason_${var} "${reason}" PARENT_SCOPE)
  endif()
endfunction()

# numtables_need_locale(<locale> <var>): <var> says why if it's missing.
function(numtables_need_locale locale var)
  execute_process(COMMAND locale -a OUTPUT_VARIABLE installed ERROR_QUIET)
  string(TOLOWER "${installed}" installed)
  string(TOLOWER "${locale}" wanted)
  string(REGEX REPLACE "utf-?8" "utf-?8" wanted "${wanted}")
  string(REPLACE "." "\\." wanted "${wanted}")
  if(NOT installed MATCHES "(^|\n)${wanted}(\n|$)")
    set(reason "the locale ${locale} is not installed: apt-get install locales-all")
    numtables_cannot_check("${reason}")
    set(${var} "${reason}" PARENT_SCOPE)
  endif()
endfunction()
