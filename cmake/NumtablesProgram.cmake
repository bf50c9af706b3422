# numtables_program(<name>): the console program <name>/<name>.cpp, built
# to bin/ and installed with its manual page (on Windows, with a version
# resource instead), linked as the build's kind (NUMTABLES_KIND) wants it
# and tests/binaries.py checks it.
if(WIN32)
  enable_language(RC)
endif()
# A dynamic build's programs are position-independent executables: CMake
# links them with -pie only once the linker's support is checked.
if(NUMTABLES_KIND MATCHES "^(dynamic|sanitize)$")
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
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
  # MSVC: a static C runtime (no redistributable), UTF-8 sources (not the
  # code page), and strerror(), safe in one thread, without its deprecation.
  set_target_properties(
    ${name} PROPERTIES CXX_EXTENSIONS OFF RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin"
                       MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:MSVC>:/utf-8>)
  target_compile_definitions(${name} PRIVATE $<$<CXX_COMPILER_ID:MSVC>:_CRT_SECURE_NO_WARNINGS>)
  # Where the build system leaves the source path in the debug information
  # (dpkg-buildflags does, for a path with a space).
  if(NUMTABLES_MAP_SOURCE_PATH)
    target_compile_options(${name} PRIVATE "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
  endif()
  # The linker's map, for the third-party notices and the archives' record
  # (cmake/NumtablesArchive.cmake).
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/link-maps")
    target_link_options(${name} PRIVATE "LINKER:-Map=${PROJECT_BINARY_DIR}/link-maps/${name}.map")
  endif()
  if(MINGW)
    # No libstdc++, libgcc or libwinpthread DLLs beside the program, and no
    # time of the link in its PE header.  Loaded anywhere in the 64-bit
    # address space, its data never run: binutils before 2.36 did not make
    # that the default.
    target_link_options(${name} PRIVATE -static LINKER:--no-insert-timestamp
                        LINKER:--dynamicbase,--high-entropy-va,--nxcompat)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT APPLE)
    # ELF: a stack that can't run code, whatever an object says, and the
    # relocated data and GOT read-only once the loader is done (full RELRO).
    target_link_options(${name} PRIVATE LINKER:-z,noexecstack LINKER:-z,relro,-z,now)
    if(NUMTABLES_KIND MATCHES "^(dynamic|sanitize)$")
      # The programs use only the C library: libstdc++ and libm stay
      # unloaded.  A position-independent executable, whatever the
      # compiler's default.
      target_link_options(${name} PRIVATE LINKER:--as-needed)
      set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
  endif()
  # Stripped (`cmake --install --strip`) by a step whose failure fails the
  # install: install(TARGETS) would go on with the file unstripped.
  set(installed
      "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${name}>")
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

# numtables_version_resource(<name> <var>): <var> is the program's version
# resource: the release's version, its manual page's .Nd line and LICENSE's
# copyright line, which tests/binaries.py reads back from the .exe.
function(numtables_version_resource name var)
  set(page "${PROJECT_SOURCE_DIR}/man/${name}.1")
  set(licence "${PROJECT_SOURCE_DIR}/LICENSE")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${page}" "${licence}")
  file(STRINGS "${page}" rc_description REGEX "^\\.Nd " LIMIT_COUNT 1 ENCODING UTF-8)
  string(REGEX REPLACE "^\\.Nd[ \t]+|[ \t\r]+$" "" rc_description "${rc_description}")
  # A roff escape would mean something else than its characters.
  if(rc_description STREQUAL "" OR rc_description MATCHES "[\\\"]")
    message(FATAL_ERROR "man/${name}.1: its .Nd line, '${rc_description}', is not plain text, "
                        "which the program's version resource takes as it is")
  endif()
  file(STRINGS "${licence}" copyright REGEX "^Copyright " LIMIT_COUNT 1 ENCODING UTF-8)
  if(NOT copyright)
    message(FATAL_ERROR "LICENSE has no line that starts `Copyright `")
  endif()
  # In a string of a resource script, \\ stands for \ and "" for ".
  string(REPLACE "\\" "\\\\" rc_copyright "${copyright}")
  string(REPLACE "\"" "\"\"" rc_copyright "${rc_copyright}")
  set(rc_name "${name}")
  set(rc_product "${PROJECT_NAME}")
  set(rc_version "${PROJECT_VERSION}")
  set(rc_version_numbers
      "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(resource "${PROJECT_BINARY_DIR}/versioninfo/${name}.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/versioninfo.rc.in" "${resource}" @ONLY)
  set(${var} "${resource}" PARENT_SCOPE)
endfunction()
