# What a build does when a check can't run.
#
# Outside strict mode a check that can't run on this machine is kept as a
# skipped test that says why, and configure ends with one line that names
# what is missing: someone who only builds the programs needs none of it.
# In strict mode, which .ci/run declares with NUMTABLES_STRICT=1 in the
# environment, it is an error instead: a run that passes must have done all
# that it claims.  A distribution's CI, which sets CI=true, is not strict.

# numtables_cannot_check(<message>): in strict mode, <message> as an error;
# otherwise it joins configure's closing line.
function(numtables_cannot_check message)
  if("$ENV{NUMTABLES_STRICT}")
    message(FATAL_ERROR "${message}.\nStrict mode (NUMTABLES_STRICT) lets no check go missing.")
  endif()
  set_property(GLOBAL APPEND PROPERTY NUMTABLES_CANNOT_CHECK "${message}")
  _numtables_cannot_check_later()
endfunction()

# The closing line, once, at the end of the configuration.
function(_numtables_cannot_check_later)
  get_property(deferred GLOBAL PROPERTY NUMTABLES_CANNOT_CHECK_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY NUMTABLES_CANNOT_CHECK_DEFERRED TRUE)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _numtables_cannot_check_say)
  endif()
endfunction()

function(_numtables_cannot_check_say)
  get_property(messages GLOBAL PROPERTY NUMTABLES_CANNOT_CHECK)
  get_property(tools GLOBAL PROPERTY NUMTABLES_MISSING_TOOLS)
  get_property(packages GLOBAL PROPERTY NUMTABLES_MISSING_PACKAGES)
  if(tools)
    list(REMOVE_DUPLICATES packages)
    list(JOIN tools ", " tools)
    list(JOIN packages " " packages)
    list(APPEND messages "no ${tools} (apt-get install ${packages})")
  endif()
  list(REMOVE_DUPLICATES messages)
  list(JOIN messages "; " messages)
  message(STATUS "Tests that will be skipped here: ${messages}")
endfunction()

# numtables_need(<var> <tool> <package>)
#
# Sets <var> to the path of <tool>, which a test needs.  Where it is
# missing, <var> is set to "", reason_<var> to why, and
# numtables_cannot_check() is told.
function(numtables_need var tool package)
  find_program(${var} NAMES ${tool})
  if(NOT ${var})
    set(reason "${tool} is not installed: apt-get install ${package}")
    if("$ENV{NUMTABLES_STRICT}")
      numtables_cannot_check("The checks that need ${tool} are skipped: ${reason}")
    endif()
    get_property(tools GLOBAL PROPERTY NUMTABLES_MISSING_TOOLS)
    if(NOT tool IN_LIST tools)
      set_property(GLOBAL APPEND PROPERTY NUMTABLES_MISSING_TOOLS ${tool})
      set_property(GLOBAL APPEND PROPERTY NUMTABLES_MISSING_PACKAGES ${package})
    endif()
    _numtables_cannot_check_later()
    set(${var} "" PARENT_SCOPE)
    set(reason_${var} "${reason}" PARENT_SCOPE)
  else()
    set(${var} "${${var}}" PARENT_SCOPE)
  endif()
endfunction()

# numtables_need_locale(<locale> <var>): where <locale> (such as
# de_DE.UTF-8) is not installed, sets <var> to why, and tells
# numtables_cannot_check().
function(numtables_need_locale locale var)
  execute_process(COMMAND locale -a OUTPUT_VARIABLE installed ERROR_QUIET)
  string(TOLOWER "${installed}" installed)
  string(TOLOWER "${locale}" wanted)
  string(REGEX REPLACE "utf-?8" "utf-?8" wanted "${wanted}")
  string(REPLACE "." "\\." wanted "${wanted}")
  if(NOT installed MATCHES "(^|\n)${wanted}(\n|$)")
    set(reason "the locale ${locale} is not installed: apt-get install locales-all")
    numtables_cannot_check("The cases in ${locale} are skipped: ${reason}")
    set(${var} "${reason}" PARENT_SCOPE)
  endif()
endfunction()
