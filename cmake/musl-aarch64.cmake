# Static 64-bit ARM Linux executables against musl, tested under
# qemu-aarch64-static on other machines (NumtablesMusl.cmake): the
# portable-aarch64 preset's programs and archive.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
# The archive's platform, as the preset names it, and what the tests and
# the archive step hold its programs to: their ELF machine (EM_AARCH64), and
# the largest a stripped program may be, in bytes.
set(NUMTABLES_PLATFORM portable-aarch64)
set(NUMTABLES_PLATFORM_MACHINE elf:183)
set(NUMTABLES_SIZE_LIMIT 40960)
# Debian's name for the processor (its C library's packages, the record's
# Architecture), and the archive's name after numtables-X.Y.Z-.
set(NUMTABLES_DEBIAN_ARCH arm64)
set(NUMTABLES_ARCHIVE linux-aarch64.tar.gz)
# musl's printf does aarch64's 128-bit long double arithmetic in software,
# with GCC's helpers (__addtf3...): the cross libgcc of whichever GCC Debian
# has, and its package on Debian 12.
set(NUMTABLES_MUSL_HELPERS_GLOB /usr/lib/gcc-cross/aarch64-linux-gnu/*/libgcc.a)
set(NUMTABLES_MUSL_HELPERS_PACKAGE libgcc-12-dev-arm64-cross)
include("${CMAKE_CURRENT_LIST_DIR}/NumtablesMusl.cmake")
