# Packages made by `cpack` (or a package preset): a TGZ and a DEB on Linux,
# a ZIP of the two .exe and the README for Windows.  The version is the
# project's.

set(NUMTABLES_PACKAGE_MAINTAINER
    "numtables maintainers <maintainers@numtables.invalid>"
    CACHE STRING "Maintainer named in the packages, as 'Name <address>'")

set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VENDOR "numtables")
set(CPACK_PACKAGE_CONTACT "${NUMTABLES_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "binomrows prints the first ten rows of the binomial triangle, the\n"
    "numbers of a row written back to back. fibline prints a heading in\n"
    "Chinese (GBK) and the first twenty Fibonacci numbers, each followed by\n"
    "a comma. Both exit with status 1 and a message when their output\n"
    "cannot be written."
)
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ DEB)
endif()

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NUMTABLES_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A static build needs no library; a dynamic one gets its Depends: from
# dpkg-shlibdeps (package dpkg-dev).
if(NUMTABLES_STATIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
