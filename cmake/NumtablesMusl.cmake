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
# numtables_tool(<variable> <package> <name>...): the tool by the first of
# its names found; if none is, its package is among the missing ones.
set(missing "")
macro(numtables_tool variable package)
  find_program(${variable} NAMES ${ARGN})
  if(NOT ${variable})
    list(APPEND missing ${package})
  endif()
endmacro()
#              variable           package names
numtables_tool(CMAKE_C_COMPILER clang clang clang-14)
numtables_tool(CMAKE_CXX_COMPILER clang clang++ clang++-14)
numtables_tool(CMAKE_LINKER lld ld.lld ld.lld-14)
numtables_tool(CMAKE_STRIP llvm llvm-strip llvm-strip-14)
# The files looked for, named in the failure: a package that is installed
# but put them elsewhere shows there.
set(not_found "")
if(NOT EXISTS "${NUMTABLES_MUSL_LIB}/libc.a")
  list(APPEND missing musl-dev)
  list(APPEND not_found "${NUMTABLES_MUSL_LIB}/libc.a")
endif()

# What the static link adds to the C library, where the toolchain file
# names it: the newest file that NUMTABLES_MUSL_HELPERS_GLOB matches (a
# folder a version), of NUMTABLES_MUSL_HELPERS_PACKAGE.
set(NUMTABLES_MUSL_HELPERS "")
if(DEFINED NUMTABLES_MUSL_HELPERS_GLOB)
  file(GLOB NUMTABLES_MUSL_HELPERS "${NUMTABLES_MUSL_HELPERS_GLOB}")
  list(SORT NUMTABLES_MUSL_HELPERS COMPARE NATURAL ORDER DESCENDING)
  if(NUMTABLES_MUSL_HELPERS)
    list(GET NUMTABLES_MUSL_HELPERS 0 NUMTABLES_MUSL_HELPERS)
  else()
    list(APPEND missing ${NUMTABLES_MUSL_HELPERS_PACKAGE})
    list(APPEND not_found "${NUMTABLES_MUSL_HELPERS_GLOB}")
  endif()
endif()

if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
  find_program(NUMTABLES_QEMU NAMES qemu-${CMAKE_SYSTEM_PROCESSOR}-static
                                    qemu-${CMAKE_SYSTEM_PROCESSOR})
  if(NUMTABLES_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${NUMTABLES_QEMU}")
  endif()
endif()

# libc++'s headers are beside the compiler, its own in its resource folder.
if(CMAKE_CXX_COMPILER)
  get_filename_component(clang_real "${CMAKE_CXX_COMPILER}" REALPATH)
  get_filename_component(NUMTABLES_LIBCXX_INCLUDE "${clang_real}/../../include/c++/v1" ABSOLUTE)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-resource-dir OUTPUT_VARIABLE clang_resource
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS "${NUMTABLES_LIBCXX_INCLUDE}/cstdio")
    list(APPEND missing libc++-dev)
    list(APPEND not_found "${NUMTABLES_LIBCXX_INCLUDE}/cstdio")
  endif()
endif()
if(missing)
  list(REMOVE_DUPLICATES missing)
  set(install "apt-get install")
  if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
    list(TRANSFORM missing REPLACE "^musl-dev$" "musl-dev:${NUMTABLES_DEBIAN_ARCH}")
    set(install
        "dpkg --add-architecture ${NUMTABLES_DEBIAN_ARCH} && apt-get update && apt-get install")
  endif()
  list(JOIN missing " " missing)
  list(JOIN not_found " " not_found)
  message(
    FATAL_ERROR
      "The static musl build for ${CMAKE_SYSTEM_PROCESSOR} needs more of Debian's packages.\n"
      "On Debian or Ubuntu: ${install} ${missing}\n" "Not found: ${not_found}")
endif()

# Only musl's headers: in the compile rules, not the flags that the link
# line repeats, where clang would call them unused.
set(c_includes "-nostdinc -isystem ${clang_resource}/include -isystem ${NUMTABLES_MUSL_INCLUDE}")
set(CMAKE_C_COMPILE_OBJECT
    "<CMAKE_C_COMPILER> ${c_includes} <DEFINES> <INCLUDES> <FLAGS> -o <OBJECT> -c <SOURCE>")
string(JOIN " " CMAKE_CXX_COMPILE_OBJECT
       "<CMAKE_CXX_COMPILER> -isystem ${NUMTABLES_LIBCXX_INCLUDE} ${c_includes}"
       "<DEFINES> <INCLUDES> <FLAGS> -o <OBJECT> -c <SOURCE>")

# Both languages target musl and link only its start files and library,
# crti.o and crtn.o (which open and close .init and .fini) first and last,
# in the rule, where a user's CMAKE_EXE_LINKER_FLAGS can't replace them.
set(link_flags "-static -nostdlib --ld-path=${CMAKE_LINKER} -L${NUMTABLES_MUSL_LIB}")
foreach(lang IN ITEMS C CXX)
  set(CMAKE_${lang}_COMPILER_TARGET ${NUMTABLES_MUSL_TRIPLE})
  string(JOIN " " CMAKE_${lang}_LINK_EXECUTABLE
         "<CMAKE_${lang}_COMPILER> ${link_flags} <FLAGS> <CMAKE_${lang}_LINK_FLAGS> <LINK_FLAGS>"
         "${NUMTABLES_MUSL_LIB}/crt1.o ${NUMTABLES_MUSL_LIB}/crti.o <OBJECTS> -o <TARGET>"
         "<LINK_LIBRARIES> -lc ${NUMTABLES_MUSL_HELPERS} ${NUMTABLES_MUSL_LIB}/crtn.o")
endforeach()
