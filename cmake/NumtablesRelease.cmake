# What a release is: its programs (programs.txt), and its version and date,
# both from the newest entry of debian/changelog, which every release
# writes (`dch -v`).  They are read from the tree rather than from Git,
# which is missing from an export and refuses a checkout owned by another
# user.

set(NUMTABLES_CHANGELOG "${CMAKE_CURRENT_LIST_DIR}/../debian/changelog")

# numtables_programs(<var>): the programs' names, one a line of the list,
# where a line that starts with # is a comment, as every reader takes it.
function(numtables_programs var)
  file(STRINGS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../programs.txt" programs REGEX "^[^#]")
  set(${var} ${programs} PARENT_SCOPE)
endfunction()

# numtables_release_version(<var>): the version X.Y.Z, without a rebuild's
# suffix such as +b1.  Works before project().
function(numtables_release_version var)
  file(STRINGS "${NUMTABLES_CHANGELOG}" newest REGEX "^numtables \\(" LIMIT_COUNT 1)
  if(NOT newest MATCHES "^numtables \\(([0-9]+\\.[0-9]+\\.[0-9]+)")
    message(FATAL_ERROR "debian/changelog: no version X.Y.Z in its newest entry: '${newest}'")
  endif()
  set(${var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# numtables_source_date_epoch(<var>): the release date in seconds since
# the epoch, which archive entries carry as the .deb's files do (dpkg takes
# the same date).  A date that can't be read stops the configuration: the
# fallback would be the time of the build, a different archive every time.
function(numtables_source_date_epoch var)
  file(STRINGS "${NUMTABLES_CHANGELOG}" trailer REGEX "^ -- " LIMIT_COUNT 1)
  if(trailer MATCHES ">  (.+)$")
    execute_process(COMMAND date -u -d "${CMAKE_MATCH_1}" +%s OUTPUT_VARIABLE epoch
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$" OR NOT status EQUAL 0)
    message(
      FATAL_ERROR "debian/changelog: no date in the newest entry's trailer line: '${trailer}'")
  endif()
  set(${var} ${epoch} PARENT_SCOPE)
endfunction()
