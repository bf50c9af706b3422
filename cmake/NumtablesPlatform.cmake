# The one reader of cmake/platforms.txt, the table of the archives'
# platforms.  In a project or toolchain file:
#   numtables_platform(<preset> <prefix>)   <prefix>_<COLUMN> for each column
#                                           of the preset's row (upper case)
#   numtables_platform_of(<var> <system> <processor>)   the preset of the row
#                                           for that system and processor
# As a script, for the shell and Python checkers:
#   cmake -DCOLUMNS=<column>;... -P cmake/NumtablesPlatform.cmake
# prints each row's values of those columns, one row a line, space between.
# A missing row, column or value fails, naming it.
cmake_minimum_required(VERSION 3.25)

set(NUMTABLES_PLATFORMS "${CMAKE_CURRENT_LIST_DIR}/platforms.txt")

# _numtables_platform_rows(<columns var> <rows var>): the header's names,
# and each row as one string of its values with ; between them.
function(_numtables_platform_rows columns_var rows_var)
  if(NOT EXISTS "${NUMTABLES_PLATFORMS}")
    message(FATAL_ERROR "${NUMTABLES_PLATFORMS} is missing: the table of the archives' platforms")
  endif()
  file(STRINGS "${NUMTABLES_PLATFORMS}" lines REGEX "^[^#]")
  list(FILTER lines EXCLUDE REGEX "^[ \t]*$")
  list(POP_FRONT lines header)
  string(REGEX MATCHALL "[^ \t]+" columns "${header}")
  list(LENGTH columns width)
  set(rows "")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "[^ \t]+" values "${line}")
    list(LENGTH values count)
    if(count LESS width)
      list(GET values 0 preset)
      list(GET columns ${count} column)
      message(FATAL_ERROR "${NUMTABLES_PLATFORMS}: the row of ${preset} has no value in the "
                          "column '${column}' (${count} values, ${width} columns)")
    elseif(count GREATER width)
      message(FATAL_ERROR "${NUMTABLES_PLATFORMS}: the row '${line}' has more values than the "
                          "header has columns (${columns})")
    endif()
    list(JOIN values "|" row)
    list(APPEND rows "${row}")
  endforeach()
  set(${columns_var}
      "${columns}"
      PARENT_SCOPE)
  set(${rows_var}
      "${rows}"
      PARENT_SCOPE)
endfunction()

# _numtables_platform_index(<var> <columns> <column>): its place, or a failure.
function(_numtables_platform_index var columns column)
  list(FIND columns "${column}" index)
  if(index EQUAL -1)
    message(FATAL_ERROR "${NUMTABLES_PLATFORMS} has no column '${column}' (it has: ${columns})")
  endif()
  set(${var}
      ${index}
      PARENT_SCOPE)
endfunction()

function(numtables_platform preset prefix)
  _numtables_platform_rows(columns rows)
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" values "${row}")
    list(GET values 0 name)
    if(name STREQUAL preset)
      foreach(column value IN ZIP_LISTS columns values)
        string(TOUPPER "${prefix}_${column}" variable)
        set(${variable}
            "${value}"
            PARENT_SCOPE)
      endforeach()
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${NUMTABLES_PLATFORMS} has no row for the preset ${preset}")
endfunction()

function(numtables_platform_of var system processor)
  _numtables_platform_rows(columns rows)
  _numtables_platform_index(system_at "${columns}" system)
  _numtables_platform_index(processor_at "${columns}" processor)
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" values "${row}")
    list(GET values ${system_at} row_system)
    list(GET values ${processor_at} row_processor)
    if(row_system STREQUAL system AND row_processor STREQUAL processor)
      list(GET values 0 preset)
      set(${var}
          "${preset}"
          PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${NUMTABLES_PLATFORMS} has no row for ${system} on ${processor}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT COLUMNS)
    message(FATAL_ERROR "usage: cmake -DCOLUMNS=<column>;... -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  _numtables_platform_rows(columns rows)
  set(indexes "")
  foreach(column IN LISTS COLUMNS)
    _numtables_platform_index(index "${columns}" "${column}")
    list(APPEND indexes ${index})
  endforeach()
  set(output "")
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" values "${row}")
    set(picked "")
    foreach(index IN LISTS indexes)
      list(GET values ${index} value)
      list(APPEND picked "${value}")
    endforeach()
    list(JOIN picked " " line)
    string(APPEND output "${line}\n")
  endforeach()
  # Standard output, which message() is not.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo_append "${output}")
endif()
