# The release's version has one source, project(VERSION) in CMakeLists.txt.
# The newest entries of NEWS and of the Debian changelog must name the
# same, and so must the manual pages' footers and every package name that
# the README shows.  This checks
# the repository's bookkeeping, so CI runs it, not the package's tests: a
# distribution's rebuild (1.1.0+b1) must still pass those.
#
# usage: cmake -P .ci/version.cmake   (from the source tree)

get_filename_component(source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
file(STRINGS "${source_dir}/CMakeLists.txt" project_version REGEX "^ *VERSION [0-9.]+$")
string(STRIP "${project_version}" project_version)
string(REPLACE "VERSION " "" version "${project_version}")
if(NOT version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "CMakeLists.txt: no project(VERSION X.Y.Z) found")
endif()

# check(FILE REGEX): the first line of FILE that matches REGEX must carry
# the version as its first group.
function(check file regex)
  file(STRINGS "${source_dir}/${file}" lines REGEX "${regex}" LIMIT_COUNT 1)
  if(lines MATCHES "${regex}" AND CMAKE_MATCH_1 STREQUAL version)
    message(STATUS "${file}: ${version}")
  else()
    message(SEND_ERROR "${file} names version '${CMAKE_MATCH_1}' first, CMakeLists.txt ${version}")
  endif()
endfunction()

check(NEWS "^([0-9][0-9.]*) \\(")
check(debian/changelog "^numtables \\(([^)]*)\\)")
file(STRINGS "${source_dir}/programs.txt" programs REGEX "^[^#]")
foreach(program IN LISTS programs)
  check(man/${program}.1 "^\\.Os numtables ([0-9.]+)$")
endforeach()

file(READ "${source_dir}/README.md" readme)
string(REGEX MATCHALL "(numtables[-_]|v)[0-9]+\\.[0-9]+\\.[0-9]+" names "${readme}")
foreach(name IN LISTS names)
  string(REGEX REPLACE "^[^0-9]+" "" named "${name}")
  if(NOT named STREQUAL version)
    message(SEND_ERROR "README.md shows ${name}, CMakeLists.txt says ${version}")
  endif()
endforeach()
list(LENGTH names count)
message(STATUS "README.md: ${version} in ${count} names")

# The newest changelog entry's date is every artefact's date.  dpkg only
# lowers the files' times to it, so a date still in the future would leave
# the build's own times in the .deb: the release date must have passed.
set(PROJECT_SOURCE_DIR "${source_dir}")
include("${source_dir}/cmake/NumtablesSourceDateEpoch.cmake")
numtables_source_date_epoch(release_epoch)
string(TIMESTAMP now "%s" UTC)
if(release_epoch GREATER now)
  message(SEND_ERROR "debian/changelog's newest entry is dated in the future")
else()
  message(STATUS "debian/changelog: dated ${release_epoch}, before now")
endif()
