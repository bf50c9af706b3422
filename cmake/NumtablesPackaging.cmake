# Archives made by `cpack` (or a package preset): for Linux a .tar.gz of
# the static musl build (the `portable` preset), for Windows a .zip of the
# two .exe.  Each holds the programs, README, NEWS and LICENSE; the Linux
# one the manual pages too.  The Debian package is made by Debian's own
# tools, from debian/.
#
# The archives are reproducible: the same commit gives the same bytes
# whoever builds it, where and when.  Their entries carry the release date
# (NumtablesSourceDateEpoch), or SOURCE_DATE_EPOCH when that is set as
# cpack runs; NumtablesArchives.cmake then normalises what CPack leaves to
# the builder (entry order, owners, the zip's local time) and lists every
# archive of the build tree in SHA256SUMS.

include(NumtablesSourceDateEpoch)
numtables_source_date_epoch(NUMTABLES_RELEASE_EPOCH)

set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VENDOR "The numtables authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
  # numtables-1.1.0-linux-x86_64.tar.gz from the static portable build;
  # any other build's programs need the system's C library, and say so.
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" CPACK_SYSTEM_NAME)
  if(NOT NUMTABLES_STATIC_LINK)
    string(APPEND CPACK_SYSTEM_NAME "-dynamic")
  endif()
endif()

# `ninja package_source`: the source tree as Git tracks it, without build
# trees (a Wine prefix among them), Git's own folder or what a Debian
# build leaves in debian/.  The patterns are anchored at the source tree,
# wherever that sits.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_SOURCE_GENERATOR TGZ)
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" source_re "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES
    "^${source_re}/(\\.git|build|obj-[^/]*)/"
    "^${source_re}/CMakeUserPresets\\.json$"
    "^${source_re}/debian/(numtables|numtables-dbgsym|\\.debhelper|tmp)/"
    "^${source_re}/debian/(files|[^/]*\\.substvars|[^/]*\\.debhelper\\.log|debhelper-build-stamp)$"
)

# What NumtablesArchives.cmake traces to Debian packages for each archive's
# record of tools: the build tree (its link maps and Ninja's log of the
# headers read), and the programs that compiled, linked and stripped.  GCC
# runs its compiler proper, assembler and linker as programs of their own.
set(CPACK_NUMTABLES_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_NUMTABLES_BINARY_DIR "${PROJECT_BINARY_DIR}")
set(CPACK_NUMTABLES_MAKE_PROGRAM "${CMAKE_MAKE_PROGRAM}")
set(CPACK_NUMTABLES_TOOLS "${CMAKE_CXX_COMPILER}" "${CMAKE_STRIP}")
if(NUMTABLES_LLD)
  list(APPEND CPACK_NUMTABLES_TOOLS "${NUMTABLES_LLD}")
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  foreach(part IN ITEMS cc1plus collect2 as ld)
    execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-prog-name=${part}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${path}")
      list(APPEND CPACK_NUMTABLES_TOOLS "${path}")
    endif()
  endforeach()
endif()

set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/NumtablesCPackProject.cmake")
file(CONFIGURE
    OUTPUT "${CPACK_PROJECT_CONFIG_FILE}"
    CONTENT "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} @NUMTABLES_RELEASE_EPOCH@)
endif()
"
    @ONLY
)
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/NumtablesArchives.cmake")

include(CPack)
