# Static x86-64 Linux executables against musl (NumtablesMusl.cmake): the
# portable preset's programs and archive.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# The archive's platform, as the preset names it, and what the tests and
# the archive step hold its programs to: their ELF machine (EM_X86_64), and
# the largest a stripped program may be, in bytes.
set(NUMTABLES_PLATFORM portable)
set(NUMTABLES_PLATFORM_MACHINE elf:62)
set(NUMTABLES_SIZE_LIMIT 32768)
# Debian's name for the processor (its C library's packages, the record's
# Architecture), and the archive's name after numtables-X.Y.Z-.
set(NUMTABLES_DEBIAN_ARCH amd64)
set(NUMTABLES_ARCHIVE linux-x86_64.tar.gz)
include("${CMAKE_CURRENT_LIST_DIR}/NumtablesMusl.cmake")
