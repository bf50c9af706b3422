# The static musl build, for the processor that the toolchain file names
# in CMAKE_SYSTEM_PROCESSOR (x86_64 or aarch64) before it includes this.
#
# Builds fully static Linux executables against musl, from Debian's
# packages only: clang, lld, musl-dev (the C library, its headers and start
# files; musl-dev:arm64 for aarch64), libc++-dev (the C++ headers; nothing
# of libc++ is linked, the programs use only C functions) and llvm (its
# llvm-strip, which reads every processor's programs, for the archives).  The
# result runs on any Linux of its processor, whatever its C library, and
# starts with almost no work.
#
# GCC can't do this: libstdc++'s headers test glibc's own macros.  Debian
# ships musl as a plain folder, not a sysroot, so every path is given here
# and the compiler's own defaults are switched off.

set(CMAKE_SYSTEM_NAME Linux)
set(NUMTABLES_MUSL_TRIPLE ${CMAKE_SYSTEM_PROCESSOR}-linux-musl)
set(NUMTABLES_MUSL_LIB /usr/lib/${NUMTABLES_MUSL_TRIPLE})
set(NUMTABLES_MUSL_INCLUDE /usr/include/${NUMTABLES_MUSL_TRIPLE})
# Debian's name for the processor, for the packages to install and the
# archive's record.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/processors.txt" row REGEX "^${CMAKE_SYSTEM_PROCESSOR} ")
if(NOT row MATCHES "^[^ ]+ +([^ ]+)")
  message(FATAL_ERROR "The static musl build is for the processors of cmake/processors.txt, not ${CMAKE_SYSTEM_PROCESSOR}")
endif()
set(NUMTABLES_DEBIAN_ARCH ${CMAKE_MATCH_1})

set(missing "")
find_program(CMAKE_C_COMPILER NAMES clang clang-14)
find_program(CMAKE_CXX_COMPILER NAMES clang++ clang++-14)
find_program(NUMTABLES_LLD NAMES ld.lld ld.lld-14)
# Named here, not left to CMake's search, which would take GNU strip where
# LLVM is missing: it leaves other bytes, and cannot read an aarch64
# program at all.
find_program(CMAKE_STRIP NAMES llvm-strip llvm-strip-14)
if(NOT CMAKE_C_COMPILER OR NOT CMAKE_CXX_COMPILER)
  list(APPEND missing clang)
endif()
if(NOT NUMTABLES_LLD)
  list(APPEND missing lld)
endif()
if(NOT CMAKE_STRIP)
  list(APPEND missing llvm)
endif()
if(NOT EXISTS "${NUMTABLES_MUSL_LIB}/libc.a")
  list(APPEND missing musl-dev)
endif()

# On aarch64, long double is 128 bits wide and its arithmetic, which musl's
# printf uses, is done in software: the link needs the compiler's helpers
# (__addtf3 and the like) from GCC's cross libgcc.a.
set(NUMTABLES_MUSL_HELPERS "")
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  file(GLOB NUMTABLES_MUSL_HELPERS /usr/lib/gcc-cross/aarch64-linux-gnu/*/libgcc.a)
  list(SORT NUMTABLES_MUSL_HELPERS COMPARE NATURAL ORDER DESCENDING)
  list(SUBLIST NUMTABLES_MUSL_HELPERS 0 1 NUMTABLES_MUSL_HELPERS)
  if(NOT NUMTABLES_MUSL_HELPERS)
    list(APPEND missing libgcc-12-dev-arm64-cross)
  endif()
endif()

# Where this machine's processor is another, the tests run the programs
# under qemu's user-mode emulator.
if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
  find_program(NUMTABLES_QEMU NAMES qemu-${CMAKE_SYSTEM_PROCESSOR}-static qemu-${CMAKE_SYSTEM_PROCESSOR})
  if(NUMTABLES_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${NUMTABLES_QEMU}")
  endif()
endif()

# libc++'s headers sit beside the compiler, and the compiler's own headers
# (stddef.h, stdarg.h and the like) in its resource folder.
if(CMAKE_CXX_COMPILER)
  get_filename_component(clang_real "${CMAKE_CXX_COMPILER}" REALPATH)
  get_filename_component(clang_root "${clang_real}" DIRECTORY)
  get_filename_component(clang_root "${clang_root}" DIRECTORY)
  set(NUMTABLES_LIBCXX_INCLUDE "${clang_root}/include/c++/v1")
  execute_process(
      COMMAND "${CMAKE_CXX_COMPILER}" -print-resource-dir
      OUTPUT_VARIABLE clang_resource OUTPUT_STRIP_TRAILING_WHITESPACE
  )
  if(NOT EXISTS "${NUMTABLES_LIBCXX_INCLUDE}/cstdio")
    list(APPEND missing libc++-dev)
  endif()
endif()
if(missing)
  # Another processor's C library comes from Debian's packages for it.
  execute_process(COMMAND dpkg --print-architecture
      OUTPUT_VARIABLE host_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(install "apt-get install")
  if(NOT NUMTABLES_DEBIAN_ARCH STREQUAL host_arch)
    list(TRANSFORM missing REPLACE "^musl-dev$" "musl-dev:${NUMTABLES_DEBIAN_ARCH}")
    set(install "dpkg --add-architecture ${NUMTABLES_DEBIAN_ARCH} && apt-get update && apt-get install")
  endif()
  list(JOIN missing " " missing)
  message(FATAL_ERROR
      "The static musl build for ${CMAKE_SYSTEM_PROCESSOR} needs more of Debian's packages.\n"
      "On Debian or Ubuntu: ${install} ${missing}")
endif()

# What the programs are made of besides their source, the compiler and
# linker included: a change to one of these files, as an upgrade makes,
# recompiles and relinks them (numtables_program).
set(NUMTABLES_TOOLCHAIN_FILES "${CMAKE_CXX_COMPILER}" "${NUMTABLES_LLD}" ${NUMTABLES_MUSL_HELPERS}
    "${NUMTABLES_MUSL_LIB}/crt1.o" "${NUMTABLES_MUSL_LIB}/crti.o" "${NUMTABLES_MUSL_LIB}/crtn.o"
    "${NUMTABLES_MUSL_LIB}/libc.a")

set(CMAKE_C_COMPILER_TARGET ${NUMTABLES_MUSL_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${NUMTABLES_MUSL_TRIPLE})

# Only musl's headers, never the build machine's glibc ones.  The paths
# go into the compile rules rather than the flags, which the link line
# repeats and where clang would warn that they are unused.
set(c_includes "-nostdinc -isystem ${clang_resource}/include -isystem ${NUMTABLES_MUSL_INCLUDE}")
set(CMAKE_C_COMPILE_OBJECT
    "<CMAKE_C_COMPILER> ${c_includes} <DEFINES> <INCLUDES> <FLAGS> -o <OBJECT> -c <SOURCE>")
set(CMAKE_CXX_COMPILE_OBJECT
    "<CMAKE_CXX_COMPILER> -isystem ${NUMTABLES_LIBCXX_INCLUDE} ${c_includes} <DEFINES> <INCLUDES> <FLAGS> -o <OBJECT> -c <SOURCE>")

# Only musl's start files and library, linked statically by lld.  crti.o
# and crtn.o open and close the .init and .fini sections, so they stand
# first and last on the line.  These flags are part of the rule, not of
# CMAKE_EXE_LINKER_FLAGS_INIT, so that a user's CMAKE_EXE_LINKER_FLAGS adds
# to them instead of replacing them (which would link glibc's start files).
set(link_flags "-static -nostdlib --ld-path=${NUMTABLES_LLD} -L${NUMTABLES_MUSL_LIB}")
foreach(lang IN ITEMS C CXX)
  set(CMAKE_${lang}_LINK_EXECUTABLE
      "<CMAKE_${lang}_COMPILER> ${link_flags} <FLAGS> <CMAKE_${lang}_LINK_FLAGS> <LINK_FLAGS> ${NUMTABLES_MUSL_LIB}/crt1.o ${NUMTABLES_MUSL_LIB}/crti.o <OBJECTS> -o <TARGET> <LINK_LIBRARIES> -lc ${NUMTABLES_MUSL_HELPERS} ${NUMTABLES_MUSL_LIB}/crtn.o")
endforeach()
