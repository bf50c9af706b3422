# Archives made by `cpack` (or a package preset): for Linux a .tar.gz of
# the static musl build (the `portable` preset), for Windows a .zip of the
# two .exe.  Each holds the programs, README, NEWS and LICENSE; the Linux
# one the manual pages too.  The Debian package is made by Debian's own
# tools, from debian/.
#
# The archives are reproducible: their entries carry the last commit's date
# (SOURCE_DATE_EPOCH, see NumtablesSourceDateEpoch.cmake) and every run
# writes SHA256SUMS beside them, for users who rebuild a release to check
# a download.

set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VENDOR "The numtables authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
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

file(CONFIGURE
    OUTPUT "${PROJECT_BINARY_DIR}/NumtablesCPackProject.cmake"
    CONTENT "set(NUMTABLES_SOURCE_DIR [[@PROJECT_SOURCE_DIR@]])
set(NUMTABLES_GIT [[@GIT_EXECUTABLE@]])
include([[@CMAKE_CURRENT_LIST_DIR@/NumtablesSourceDateEpoch.cmake]])
"
    @ONLY
)
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/NumtablesCPackProject.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/NumtablesChecksums.cmake")

include(CPack)
