# Static 64-bit ARM Linux executables against musl, tested under
# qemu-aarch64-static on other machines: see NumtablesMusl.cmake.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include("${CMAKE_CURRENT_LIST_DIR}/NumtablesMusl.cmake")
