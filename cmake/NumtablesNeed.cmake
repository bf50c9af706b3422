# What a build does when a check can't run.
#
# Outside strict mode a check that can't run on this machine is kept as a
# skipped test that says why, and configure warns once per cause.  In
# strict mode, which .ci/run declares with NUMTABLES_STRICT=1 in the
# environment, it is an error instead: a run that passes must have done all
# that it claims.  A distribution's CI, which sets CI=true, is not strict.

# numtables_lost(<key> <message>): <message> as a warning, once per <key>
# in a configure run, or in strict mode as an error.
function(numtables_lost key message)
  if("$ENV{NUMTABLES_STRICT}")
    message(FATAL_ERROR "${message}.\nStrict mode (NUMTABLES_STRICT) lets no check go missing.")
  endif()
  get_property(said GLOBAL PROPERTY NUMTABLES_LOST_${key})
  if(NOT said)
    set_property(GLOBAL PROPERTY NUMTABLES_LOST_${key} TRUE)
    message(WARNING "${message}")
  endif()
endfunction()

# numtables_need(<var> <tool> <package>)
#
# Sets <var> to the path of <tool>, which a test needs.  Where it is
# missing, <var> is set to "", reason_<var> to why, and numtables_lost()
# says so.
function(numtables_need var tool package)
  find_program(${var} NAMES ${tool})
  if(NOT ${var})
    set(reason "${tool} is not installed: apt-get install ${package}")
    numtables_lost(${tool} "The checks that need ${tool} are skipped: ${reason}")
    set(${var} "" PARENT_SCOPE)
    set(reason_${var} "${reason}" PARENT_SCOPE)
  else()
    set(${var} "${${var}}" PARENT_SCOPE)
  endif()
endfunction()
