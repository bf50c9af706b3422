# numtables_program(<name>)
#
# Builds the console program <name> from <name>/<name>.cpp, puts it in the
# build tree's bin/ and installs it to bin/, with its manual page,
# man/<name>.1, where the system has manual pages; on Windows it carries a
# version resource made from cmake/versioninfo.rc.in.  Every program is
# built the same way, so the rules live here once.

# Whether the toolchain links every program fully statically, as the musl
# one does in its link rule: the linkage test and the package's name
# follow it.
if("${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_CXX_LINK_EXECUTABLE}" MATCHES "(^| )-static( |$)")
  set(NUMTABLES_STATIC_LINK TRUE)
else()
  set(NUMTABLES_STATIC_LINK FALSE)
endif()

# The version resources of Windows programs (numtables_version_resource):
# windres with MinGW-w64, rc.exe with Visual Studio.
if(WIN32)
  enable_language(RC)
endif()

option(NUMTABLES_MAP_SOURCE_PATH
    "Write the source tree's path as . in the programs' debug information" OFF)

function(numtables_program name)
  add_executable(${name} ${name}/${name}.cpp)
  if(WIN32)
    numtables_version_resource(${name} resource)
    target_sources(${name} PRIVATE "${resource}")
  endif()
  target_compile_features(${name} PRIVATE cxx_std_17)
  set_target_properties(
      ${name} PROPERTIES
      CXX_EXTENSIONS OFF
      RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin"
      # With MSVC, the static C runtime keeps the program free of the
      # Visual C++ redistributable.
      MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>"
  )

  # Sources are UTF-8 (comments only; every non-ASCII byte the programs
  # write is spelt as an escape).  MSVC would read them in the system's
  # code page otherwise.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:MSVC>:/utf-8>)
  # Where the build system will not map the source tree's path out of the
  # debug information (dpkg-buildflags leaves a path with a space alone),
  # the build can: the programs then do not depend on where it ran.
  if(NUMTABLES_MAP_SOURCE_PATH)
    target_compile_options(${name} PRIVATE "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
  endif()
  # MSVC deprecates strerror() in favour of strerror_s(); the programs run
  # on one thread, where the standard function is safe.
  target_compile_definitions(
      ${name} PRIVATE $<$<CXX_COMPILER_ID:MSVC>:_CRT_SECURE_NO_WARNINGS>
  )

  # The linker's map names every object and library member that went into
  # the program: the third-party notices and the archives' record of
  # their tools are made from it.
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/link-maps")
    target_link_options(${name} PRIVATE "LINKER:-Map=${PROJECT_BINARY_DIR}/link-maps/${name}.map")
  endif()

  if(MINGW)
    # MinGW otherwise needs libstdc++, libgcc and libwinpthread DLLs
    # beside the program; with -static it imports only Windows' own.
    # The PE header would carry the time of the link, so a build that
    # relinks and one that doesn't would differ: it carries none.
    target_link_options(${name} PRIVATE -static LINKER:--no-insert-timestamp)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT APPLE AND NOT NUMTABLES_STATIC_LINK)
    # The programs use only the C library: don't load libstdc++ and libm
    # at every start just because the C++ driver links them.
    target_link_options(${name} PRIVATE LINKER:--as-needed)
  endif()

  # A static build's programs are made of the toolchain's files
  # (NUMTABLES_TOOLCHAIN_FILES, from the toolchain file) as much as of
  # their source: an upgrade of the compiler recompiles them, and one of
  # the linker, start files or libraries relinks them.
  if(NUMTABLES_TOOLCHAIN_FILES)
    get_filename_component(compiler "${CMAKE_CXX_COMPILER}" REALPATH)
    set_property(SOURCE ${name}/${name}.cpp APPEND PROPERTY OBJECT_DEPENDS "${compiler}")
    if(WIN32)
      set_property(SOURCE "${resource}" APPEND PROPERTY OBJECT_DEPENDS ${NUMTABLES_TOOLCHAIN_FILES})
    endif()
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${NUMTABLES_TOOLCHAIN_FILES})
  endif()

  # Installed as a plain program, stripped (the archives, `cmake --install
  # --strip`) by a step whose failure fails the install: install(TARGETS)
  # would strip it too, but go on with the file as it was when the strip
  # tool can't read it.
  set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${name}>")
  install(PROGRAMS "$<TARGET_FILE:${name}>" DESTINATION "${CMAKE_INSTALL_BINDIR}")
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" \"${installed}\" COMMAND_ERROR_IS_FATAL ANY)
  endif()")
  if(NOT WIN32)
    # The page's footer names the release: .Os numtables @PROJECT_VERSION@.
    configure_file(man/${name}.1 "${PROJECT_BINARY_DIR}/man/${name}.1" @ONLY)
    install(FILES "${PROJECT_BINARY_DIR}/man/${name}.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  endif()
endfunction()

# numtables_version_resource(<name> <var>): sets <var> to versioninfo/<name>.rc
# in the build tree, the program's version resource, made from
# cmake/versioninfo.rc.in: the release's version (PROJECT_VERSION, from
# debian/changelog), the program's one line from its manual page's `.Nd`,
# and the copyright line of LICENSE.  .ci/versioninfo.py reads it back
# from the shipped .exe.
function(numtables_version_resource name var)
  set(page "${PROJECT_SOURCE_DIR}/man/${name}.1")
  set(licence "${PROJECT_SOURCE_DIR}/LICENSE")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${page}" "${licence}")
  file(STRINGS "${page}" description REGEX "^\\.Nd " LIMIT_COUNT 1 ENCODING UTF-8)
  string(REGEX REPLACE "^\\.Nd +" "" description "${description}")
  string(STRIP "${description}" description)
  # A roff escape would mean something else than its characters.
  if(description STREQUAL "" OR description MATCHES "[\\\"]")
    message(FATAL_ERROR "man/${name}.1: its .Nd line, '${description}', is not plain text, "
        "which the program's version resource takes as it is")
  endif()
  file(STRINGS "${licence}" copyright REGEX "^Copyright " LIMIT_COUNT 1 ENCODING UTF-8)
  if(NOT copyright)
    message(FATAL_ERROR "LICENSE has no line that starts `Copyright `")
  endif()
  foreach(part IN ITEMS MAJOR MINOR PATCH)
    if(PROJECT_VERSION_${part} GREATER 65535)
      message(FATAL_ERROR "The version ${PROJECT_VERSION} has a part above 65535, "
          "which a Windows version resource can't hold")
    endif()
  endforeach()

  # In a string of a resource script, \\ stands for \ and "" for ".
  set(rc_name "${name}")
  set(rc_product "${PROJECT_NAME}")
  set(rc_version "${PROJECT_VERSION}")
  set(rc_version_numbers "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(rc_description "${description}")
  string(REPLACE "\\" "\\\\" rc_copyright "${copyright}")
  string(REPLACE "\"" "\"\"" rc_copyright "${rc_copyright}")
  set(resource "${PROJECT_BINARY_DIR}/versioninfo/${name}.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/versioninfo.rc.in" "${resource}" @ONLY)
  set(${var} "${resource}" PARENT_SCOPE)
endfunction()
