# 64-bit Windows console programs, cross-compiled on Linux with MinGW-w64
# (Debian: g++-mingw-w64-x86-64-posix) and run under Wine (Debian: wine64)
# wherever CMake runs a built program, the test suite included.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(NUMTABLES_MINGW_TRIPLE x86_64-w64-mingw32)
# The archive's platform, as the preset names it, and the largest a
# stripped program may be, in bytes, which the archive step holds its
# programs to (the windows kind's policy, tests/binaries.py, asks for AMD64
# programs).  Debian has no architecture for Windows programs, so the record
# names none.  The archive's name after numtables-X.Y.Z-.
set(NUMTABLES_PLATFORM windows-x64)
set(NUMTABLES_SIZE_LIMIT 49152)
set(NUMTABLES_ARCHIVE win64.zip)

find_program(CMAKE_CXX_COMPILER NAMES ${NUMTABLES_MINGW_TRIPLE}-g++-posix
                                      ${NUMTABLES_MINGW_TRIPLE}-g++)
if(NOT CMAKE_CXX_COMPILER)
  message(FATAL_ERROR "No MinGW-w64 cross compiler for ${NUMTABLES_MINGW_TRIPLE} found.\n"
                      "On Debian or Ubuntu: apt-get install g++-mingw-w64-x86-64-posix")
endif()
# The strip and windres are named, not left to CMake's search; windres
# preprocesses with the compiler above, not the -gcc alternative on PATH.
find_program(CMAKE_STRIP NAMES ${NUMTABLES_MINGW_TRIPLE}-strip)
# The linker that the compiler runs, for the archive's record to name.
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-prog-name=ld OUTPUT_VARIABLE CMAKE_LINKER
                OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(CMAKE_RC_COMPILER NAMES ${NUMTABLES_MINGW_TRIPLE}-windres)
string(JOIN " " CMAKE_RC_FLAGS_INIT "--preprocessor=${CMAKE_CXX_COMPILER}"
       "--preprocessor-arg=-E --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED")

set(CMAKE_FIND_ROOT_PATH /usr/${NUMTABLES_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Debian's wine64 installs its launcher outside PATH.
find_program(NUMTABLES_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(NUMTABLES_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${NUMTABLES_WINE}")
endif()
