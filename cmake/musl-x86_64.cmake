# Static x86-64 Linux executables against musl: see NumtablesMusl.cmake.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include("${CMAKE_CURRENT_LIST_DIR}/NumtablesMusl.cmake")
