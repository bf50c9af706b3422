# numtables_need(<var> <tool> <package> <without>)
#
# Sets <var> to the path of <tool>.  Where it is missing, a build outside
# CI goes on without it: <var> is set to "", reason_<var> to why, and a
# warning says what is lost (<without>).  In CI (CI=true) a missing tool is
# an error instead: a run that passes must have done all it claims.

function(numtables_need var tool package without)
  find_program(${var} NAMES ${tool})
  if(NOT ${var})
    set(reason "${tool} is not installed: apt-get install ${package}")
    if("$ENV{CI}" STREQUAL "true")
      message(FATAL_ERROR "CI needs ${tool}, and ${reason}")
    endif()
    message(WARNING "${without}: ${reason}")
    set(${var} "" PARENT_SCOPE)
    set(reason_${var} "${reason}" PARENT_SCOPE)
  else()
    set(${var} "${${var}}" PARENT_SCOPE)
  endif()
endfunction()
