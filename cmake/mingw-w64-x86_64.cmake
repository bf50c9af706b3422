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

# The resource compiler of the programs' version resources, named too, and
# the preprocessor it runs: the compiler above, rather than the
# ${NUMTABLES_MINGW_TRIPLE}-gcc that windres would look for on PATH (an
# alternative, which may be another flavour of GCC).
find_program(CMAKE_RC_COMPILER NAMES ${NUMTABLES_MINGW_TRIPLE}-windres)
set(CMAKE_RC_FLAGS_INIT "--preprocessor=${CMAKE_CXX_COMPILER} --preprocessor-arg=-E --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED")

# What the programs are made of besides their source: the compiler's own
# programs, the resource compiler with the C preprocessor (cc1) that it
# runs through the compiler, and the start files and libraries that a
# static link takes from GCC and the MinGW-w64 runtime.  A change to one of
# these files, as an upgrade makes, recompiles and relinks them
# (numtables_program).
set(files "${CMAKE_CXX_COMPILER}" "${CMAKE_RC_COMPILER}")
foreach(part IN ITEMS cc1plus cc1 collect2 as ld)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-prog-name=${part}
      OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND files "${file}")
endforeach()
foreach(part IN ITEMS crt2.o crtbegin.o crtend.o libmingw32.a libgcc.a libgcc_eh.a
    libmoldname.a libmingwex.a libmsvcrt.a libpthread.a libadvapi32.a libshell32.a
    libuser32.a libkernel32.a libstdc++.a)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${part}
      OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND files "${file}")
endforeach()
set(NUMTABLES_TOOLCHAIN_FILES "")
foreach(file IN LISTS files)
  get_filename_component(file "${file}" ABSOLUTE)
  if(EXISTS "${file}")
    list(APPEND NUMTABLES_TOOLCHAIN_FILES "${file}")
  endif()
endforeach()
list(REMOVE_DUPLICATES NUMTABLES_TOOLCHAIN_FILES)

set(CMAKE_FIND_ROOT_PATH /usr/${NUMTABLES_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Debian's wine64 installs its launcher outside PATH.
find_program(NUMTABLES_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(NUMTABLES_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${NUMTABLES_WINE}")
endif()
