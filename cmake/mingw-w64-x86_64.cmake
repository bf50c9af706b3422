# Cross-compiles 64-bit Windows console programs on Linux with MinGW-w64
# (Debian: g++-mingw-w64-x86-64-posix), and runs them under Wine (Debian:
# wine64) wherever CMake runs a built program, the test suite included.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(NUMTABLES_MINGW_TRIPLE x86_64-w64-mingw32)

find_program(
    CMAKE_CXX_COMPILER
    NAMES ${NUMTABLES_MINGW_TRIPLE}-g++-posix ${NUMTABLES_MINGW_TRIPLE}-g++
)
if(NOT CMAKE_CXX_COMPILER)
  message(FATAL_ERROR
      "No MinGW-w64 cross compiler for ${NUMTABLES_MINGW_TRIPLE} found.\n"
      "On Debian or Ubuntu: apt-get install g++-mingw-w64-x86-64-posix")
endif()

# The archives' strip, named rather than left to CMake's search.
find_program(CMAKE_STRIP NAMES ${NUMTABLES_MINGW_TRIPLE}-strip)

set(CMAKE_FIND_ROOT_PATH /usr/${NUMTABLES_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Debian's wine64 installs its launcher outside PATH.
find_program(NUMTABLES_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(NUMTABLES_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${NUMTABLES_WINE}")
endif()
