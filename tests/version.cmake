# The release's version has one source, the newest debian/changelog entry,
# from which CMakeLists.txt takes project(VERSION) and the build the
# manual pages' footers.  What only a person can write must agree with
# it: the newest NEWS entry, each NEWS release's date, and every package
# name that README.md and REBUILDING.md show.
# This checks the repository's bookkeeping, so the dev build runs it, not
# the package's tests: a distribution's rebuild (X.Y.Z+b1) must pass those.
#
# usage: cmake -P tests/version.cmake   (from anywhere)

get_filename_component(source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
include("${source_dir}/cmake/NumtablesRelease.cmake")
numtables_release_version(version)
message(STATUS "debian/changelog: ${version}")

file(STRINGS "${source_dir}/NEWS" news REGEX "^[0-9][0-9.]* \\(" LIMIT_COUNT 1)
if(news MATCHES "^([0-9.]+) " AND CMAKE_MATCH_1 STREQUAL version)
  message(STATUS "NEWS: ${version}")
else()
  message(SEND_ERROR "NEWS names version '${CMAKE_MATCH_1}' first, debian/changelog ${version}")
endif()

foreach(document IN ITEMS README.md REBUILDING.md)
  file(READ "${source_dir}/${document}" text)
  string(REGEX MATCHALL "(numtables[-_]|v)[0-9]+\\.[0-9]+\\.[0-9]+" names "${text}")
  foreach(name IN LISTS names)
    string(REGEX REPLACE "^[^0-9]+" "" named "${name}")
    if(NOT named STREQUAL version)
      message(SEND_ERROR "${document} shows ${name}, debian/changelog says ${version}")
    endif()
  endforeach()
  list(LENGTH names count)
  message(STATUS "${document}: ${version} in ${count} names")
endforeach()

# The newest changelog entry's date is every artefact's date.  dpkg only
# lowers the files' times to it, so a date still in the future would leave
# the build's own times in the .deb: the release date must have passed.
numtables_source_date_epoch(release_epoch)
string(TIMESTAMP now "%s" UTC)
if(release_epoch GREATER now)
  message(SEND_ERROR "debian/changelog's newest entry is dated in the future")
else()
  message(STATUS "debian/changelog: dated ${release_epoch}, before now")
endif()

# Each release that NEWS dates, X.Y.Z (YYYY-MM-DD), has its entry in
# debian/changelog, of that day in UTC.  Releases older than the oldest
# entry came before the Debian package and have none.
file(STRINGS "${source_dir}/debian/changelog" lines REGEX "^(numtables \\(| -- )")
set(entries "")
foreach(line IN LISTS lines)
  if(line MATCHES "^numtables \\(([0-9]+\\.[0-9]+\\.[0-9]+)[^)]*\\)")
    set(entry "${CMAKE_MATCH_1}")
  elseif(line MATCHES ">  (.+)$" AND entry)
    execute_process(COMMAND date -u -d "${CMAKE_MATCH_1}" +%F OUTPUT_VARIABLE day
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(SEND_ERROR "debian/changelog: entry ${entry}'s date cannot be read: '${line}'")
    endif()
    set(day_${entry} "${day}")
    list(APPEND entries "${entry}")
    set(oldest "${entry}")
    set(entry "")
  endif()
endforeach()
file(STRINGS "${source_dir}/NEWS" headings REGEX "^[0-9]+\\.[0-9]+\\.[0-9]+ \\(")
if(NOT entries OR NOT headings)
  message(SEND_ERROR "no dated entries in debian/changelog, or no dated release in NEWS")
endif()
foreach(heading IN LISTS headings)
  if(NOT heading MATCHES "^([0-9.]+) \\(([0-9]+-[0-9]+-[0-9]+)\\)$")
    message(SEND_ERROR "NEWS: the heading '${heading}' is not 'X.Y.Z (YYYY-MM-DD)'")
  elseif(CMAKE_MATCH_1 VERSION_LESS oldest)
    message(
      STATUS "NEWS: ${CMAKE_MATCH_1} is older than debian/changelog, which starts at ${oldest}")
  elseif(NOT DEFINED day_${CMAKE_MATCH_1})
    message(SEND_ERROR "NEWS dates ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}, "
                       "but debian/changelog has no entry ${CMAKE_MATCH_1}")
  elseif(NOT day_${CMAKE_MATCH_1} STREQUAL CMAKE_MATCH_2)
    message(SEND_ERROR "NEWS dates ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}, "
                       "debian/changelog's entry ${CMAKE_MATCH_1} ${day_${CMAKE_MATCH_1}} (UTC)")
  else()
    message(STATUS "NEWS: ${CMAKE_MATCH_1} dated ${CMAKE_MATCH_2}, as in debian/changelog")
  endif()
endforeach()
