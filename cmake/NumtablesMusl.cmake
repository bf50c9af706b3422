# Fully static programs for any Linux of the toolchain file's
# CMAKE_SYSTEM_PROCESSOR, from Debian's clang, lld, musl-dev, libc++-dev
# (headers only: the programs use only C functions) and llvm's llvm-strip
# (named: CMake would take GNU strip, which leaves other bytes and can't read
# aarch64).  Not GCC: libstdc++'s headers test glibc's macros.  Debian's
# musl is no sysroot: every path is given, the compiler's defaults are off.
set(CMAKE_SYSTEM_NAME Linux)
set(NUMTABLES_MUSL_TRIPLE ${CMAKE_SYSTEM_PROCESSOR}-linux-musl)
set(NUMTABLES_MUSL_LIB /usr/lib/${NUMTABLES_MUSL_TRIPLE})
set(NUMTABLES_MUSL_INCLUDE /usr/include/${NUMTABLES_MUSL_TRIPLE})
# Debian's name for the processor, for the packages and the archive's record.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/processors.txt" row
    REGEX "^[^ #]+ +Linux +${CMAKE_SYSTEM_PROCESSOR} ")
if(NOT row MATCHES "^[^ ]+ +[^ ]+ +[^ ]+ +([^ ]+)")
  message(FATAL_ERROR "The static musl build is for the processors of cmake/processors.txt, not ${CMAKE_SYSTEM_PROCESSOR}")
endif()
set(NUMTABLES_DEBIAN_ARCH ${CMAKE_MATCH_1})

set(missing "")
foreach(row IN ITEMS "CMAKE_C_COMPILER clang clang clang-14" "CMAKE_CXX_COMPILER clang clang++ clang++-14"
    "NUMTABLES_LLD lld ld.lld ld.lld-14" "CMAKE_STRIP llvm llvm-strip llvm-strip-14")
  string(REPLACE " " ";" row "${row}")
  list(POP_FRONT row var package)
  find_program(${var} NAMES ${row})
  if(NOT ${var})
    list(APPEND missing ${package})
  endif()
endforeach()
if(NOT EXISTS "${NUMTABLES_MUSL_LIB}/libc.a")
  list(APPEND missing musl-dev)
endif()

# aarch64's long double arithmetic, which musl's printf does, needs GCC's
# helpers (__addtf3...) from its cross libgcc.a.
set(NUMTABLES_MUSL_HELPERS "")
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  file(GLOB NUMTABLES_MUSL_HELPERS /usr/lib/gcc-cross/aarch64-linux-gnu/*/libgcc.a)
  list(SORT NUMTABLES_MUSL_HELPERS COMPARE NATURAL ORDER DESCENDING)
  list(SUBLIST NUMTABLES_MUSL_HELPERS 0 1 NUMTABLES_MUSL_HELPERS)
  if(NOT NUMTABLES_MUSL_HELPERS)
    list(APPEND missing libgcc-12-dev-arm64-cross)
  endif()
endif()

if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
  find_program(NUMTABLES_QEMU NAMES qemu-${CMAKE_SYSTEM_PROCESSOR}-static qemu-${CMAKE_SYSTEM_PROCESSOR})
  if(NUMTABLES_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${NUMTABLES_QEMU}")
  endif()
endif()

# libc++'s headers are beside the compiler, its own in its resource folder.
if(CMAKE_CXX_COMPILER)
  get_filename_component(clang_real "${CMAKE_CXX_COMPILER}" REALPATH)
  get_filename_component(NUMTABLES_LIBCXX_INCLUDE "${clang_real}/../../include/c++/v1" ABSOLUTE)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-resource-dir
      OUTPUT_VARIABLE clang_resource OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS "${NUMTABLES_LIBCXX_INCLUDE}/cstdio")
    list(APPEND missing libc++-dev)
  endif()
endif()
if(missing)
  list(REMOVE_DUPLICATES missing)
  set(install "apt-get install")
  if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
    list(TRANSFORM missing REPLACE "^musl-dev$" "musl-dev:${NUMTABLES_DEBIAN_ARCH}")
    set(install "dpkg --add-architecture ${NUMTABLES_DEBIAN_ARCH} && apt-get update && apt-get install")
  endif()
  list(JOIN missing " " missing)
  message(FATAL_ERROR
      "The static musl build for ${CMAKE_SYSTEM_PROCESSOR} needs more of Debian's packages.\n"
      "On Debian or Ubuntu: ${install} ${missing}")
endif()

# What the programs are made of besides their source (numtables_program).
set(NUMTABLES_TOOLCHAIN_FILES "${CMAKE_CXX_COMPILER}" "${NUMTABLES_LLD}" ${NUMTABLES_MUSL_HELPERS}
    "${NUMTABLES_MUSL_LIB}/crt1.o" "${NUMTABLES_MUSL_LIB}/crti.o" "${NUMTABLES_MUSL_LIB}/crtn.o"
    "${NUMTABLES_MUSL_LIB}/libc.a")

# Only musl's headers: in the compile rules, not the flags that the link
# line repeats, where clang would call them unused.
set(c_includes "-nostdinc -isystem ${clang_resource}/include -isystem ${NUMTABLES_MUSL_INCLUDE}")
set(CMAKE_C_COMPILE_OBJECT
    "<CMAKE_C_COMPILER> ${c_includes} <DEFINES> <INCLUDES> <FLAGS> -o <OBJECT> -c <SOURCE>")
set(CMAKE_CXX_COMPILE_OBJECT
    "<CMAKE_CXX_COMPILER> -isystem ${NUMTABLES_LIBCXX_INCLUDE} ${c_includes} <DEFINES> <INCLUDES> <FLAGS> -o <OBJECT> -c <SOURCE>")

# Both languages target musl and link only its start files and library,
# crti.o and crtn.o (which open and close .init and .fini) first and last,
# in the rule, where a user's CMAKE_EXE_LINKER_FLAGS can't replace them.
set(link_flags "-static -nostdlib --ld-path=${NUMTABLES_LLD} -L${NUMTABLES_MUSL_LIB}")
foreach(lang IN ITEMS C CXX)
  set(CMAKE_${lang}_COMPILER_TARGET ${NUMTABLES_MUSL_TRIPLE})
  set(CMAKE_${lang}_LINK_EXECUTABLE
      "<CMAKE_${lang}_COMPILER> ${link_flags} <FLAGS> <CMAKE_${lang}_LINK_FLAGS> <LINK_FLAGS> ${NUMTABLES_MUSL_LIB}/crt1.o ${NUMTABLES_MUSL_LIB}/crti.o <OBJECTS> -o <TARGET> <LINK_LIBRARIES> -lc ${NUMTABLES_MUSL_HELPERS} ${NUMTABLES_MUSL_LIB}/crtn.o")
endforeach()
