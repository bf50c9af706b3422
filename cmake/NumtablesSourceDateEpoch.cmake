# Gives the environment a SOURCE_DATE_EPOCH, the date of the source tree's
# last commit, unless the caller has set one.  Archive entries and the PE
# header of a Windows program then carry that date instead of the moment
# of the build, so two builds of one commit give the same bytes wherever
# and whenever they run.  Outside a Git checkout nothing is set.
#
# Inputs: NUMTABLES_SOURCE_DIR, the source tree; NUMTABLES_GIT, git.
#
# CPack includes this file before it packs (CPACK_PROJECT_CONFIG_FILE).
# As a launcher it runs a command with the date in its environment, so the
# date is the last commit's when the command runs, not when CMake ran:
#   cmake -DNUMTABLES_SOURCE_DIR=DIR -DNUMTABLES_GIT=GIT
#         -P NumtablesSourceDateEpoch.cmake -- COMMAND [ARG...]

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND NUMTABLES_GIT)
  execute_process(
      COMMAND "${NUMTABLES_GIT}" -C "${NUMTABLES_SOURCE_DIR}" log -1 --format=%ct
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE failed ERROR_QUIET
  )
  if(NOT failed AND epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  endif()
endif()

# Launcher: everything after "--" is the command.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  set(command "")
  set(seen FALSE)
  math(EXPR last "${CMAKE_ARGC} - 1")
  foreach(i RANGE ${last})
    if(seen)
      list(APPEND command "${CMAKE_ARGV${i}}")
    elseif(CMAKE_ARGV${i} STREQUAL "--")
      set(seen TRUE)
    endif()
  endforeach()
  if(NOT command)
    message(FATAL_ERROR "usage: cmake -P NumtablesSourceDateEpoch.cmake -- COMMAND [ARG...]")
  endif()
  execute_process(COMMAND ${command} COMMAND_ERROR_IS_FATAL ANY)
endif()
