# The release's date and version, both from the newest entry of
# debian/changelog.
#
# numtables_source_date_epoch(<var>)
#
# Sets <var> to the release date as seconds since the epoch: the date of the
# newest entry of debian/changelog, which every release writes.  Archive
# entries carry it, as the Debian package's files do (dpkg-buildpackage
# takes the same date), so two builds of one commit give the same bytes
# wherever and whenever they run, from a Git clone, a `git archive` export
# or a source package alike.  A SOURCE_DATE_EPOCH in the environment when
# the archive is made still takes precedence (see NumtablesArchive).
#
# The date is read from the tree rather than from Git, which is missing
# from an export and refuses a checkout owned by another user.  A changelog
# whose date can't be read stops the configuration: the fallback would be
# the time of the build, and with it a different package every time.

function(numtables_source_date_epoch var)
  set(changelog "${PROJECT_SOURCE_DIR}/debian/changelog")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${changelog}")
  # The trailer line of the newest entry, such as
  #  -- Name <address>  Sun, 13 Dec 2026 18:00:00 +0000
  set(date_re "^ -- .*>  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9]+):([0-9]+):([0-9]+) ([-+])([0-9][0-9])([0-9][0-9])$")
  file(STRINGS "${changelog}" trailer REGEX "^ -- " LIMIT_COUNT 1)
  if(NOT trailer MATCHES "${date_re}")
    message(FATAL_ERROR "${changelog}: no date in the newest entry's trailer line: '${trailer}'")
  endif()
  set(day ${CMAKE_MATCH_1})
  set(month_name ${CMAKE_MATCH_2})
  set(year ${CMAKE_MATCH_3})
  math(EXPR seconds "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
  math(EXPR offset "${CMAKE_MATCH_7}(${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60)")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months "${month_name}" month)
  if(month LESS 0)
    message(FATAL_ERROR "${changelog}: unknown month '${month_name}' in '${trailer}'")
  endif()
  math(EXPR month "${month} + 1")

  # Days from 1970-01-01 to the civil date, counting years from March so
  # that the leap day falls at the end of a year.
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR epoch "(${era} * 146097 + ${day_of_era} - 719468) * 86400 + ${seconds} - ${offset}")
  set(${var} ${epoch} PARENT_SCOPE)
endfunction()

# numtables_release_version(<var>)
#
# Sets <var> to the version X.Y.Z of the newest entry of debian/changelog,
# which `dch -v` writes: the release's one source of its version.  A
# rebuild's suffix, such as +b1, is left out.  Works before project().
function(numtables_release_version var)
  get_filename_component(changelog "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../debian/changelog" ABSOLUTE)
  file(STRINGS "${changelog}" newest REGEX "^numtables \\(" LIMIT_COUNT 1)
  if(NOT newest MATCHES "^numtables \\(([0-9]+\\.[0-9]+\\.[0-9]+)")
    message(FATAL_ERROR "${changelog}: no version X.Y.Z in its newest entry: '${newest}'")
  endif()
  set(${var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
