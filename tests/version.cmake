# The release's version has one source, project(VERSION) in CMakeLists.txt.
# The newest entries of NEWS and of the Debian changelog must name the
# same, and so must every package name and tag that the README shows.
#
# usage: cmake -DVERSION=X.Y.Z -DSOURCE_DIR=DIR -P version.cmake

# check(FILE REGEX): the first line of FILE that matches REGEX must carry
# VERSION as its first group.
function(check file regex)
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "${regex}" LIMIT_COUNT 1)
  if(lines MATCHES "${regex}" AND CMAKE_MATCH_1 STREQUAL VERSION)
    message(STATUS "${file}: ${VERSION}")
  else()
    message(SEND_ERROR "${file} names version '${CMAKE_MATCH_1}' first, CMakeLists.txt ${VERSION}")
  endif()
endfunction()

check(NEWS "^([0-9][0-9.]*) \\(")
check(debian/changelog "^numtables \\(([^)]*)\\)")

file(READ "${SOURCE_DIR}/README.md" readme)
string(REGEX MATCHALL "(numtables[-_]|v)[0-9]+\\.[0-9]+\\.[0-9]+" names "${readme}")
foreach(name IN LISTS names)
  string(REGEX REPLACE "^[^0-9]+" "" version "${name}")
  if(NOT version STREQUAL VERSION)
    message(SEND_ERROR "README.md shows ${name}, CMakeLists.txt says ${VERSION}")
  endif()
endforeach()
list(LENGTH names count)
message(STATUS "README.md: ${VERSION} in ${count} names")
