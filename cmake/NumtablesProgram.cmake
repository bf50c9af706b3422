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
    # The page's footer names the release: .Os numtables @PROJECT_VERSION@;
    # its figures are filled in from their sources.
    numtables_page(${name} "${PROJECT_BINARY_DIR}/man/${name}.1")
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

# numtables_page(<name> <page>): man/<name>.1 configured as <page>, with
# what it states of the program taken from where the tests take it:
#   @NUMTABLES_OUTPUT@            tests/expected/<name>.out, for a literal display:
#                                 a line that is not ASCII as its bytes in
#                                 hexadecimal, 16 a line
#   @NUMTABLES_OUTPUT_BYTES@      its size with LF line ends
#   @NUMTABLES_OUTPUT_BYTES_CRLF@ its size on Windows, where each line ends in CR LF
#   @NUMTABLES_FULL_DISK@         the line that tests/cases.txt expects on standard
#                                 error for a full disk (stdout full)
#   @NUMTABLES_FULL_DISK_REASON@  that line's REASON, after "<name>: write error: "
#   @NUMTABLES_FULL_DISK_STATUS@  the exit status that the same row expects
#   @NUMTABLES_SEE_ALSO@          (in SEE ALSO) every other program of programs.txt:
#                                 the build writes the section's .Xr lines and
#                                 these in the order mdoc wants (by section,
#                                 then name), with a comma after all but the last
function(numtables_page name page)
  set(expected "${PROJECT_SOURCE_DIR}/tests/expected/${name}.out")
  set(cases "${PROJECT_SOURCE_DIR}/tests/cases.txt")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${expected}" "${cases}")
  if(NOT EXISTS "${expected}")
    message(FATAL_ERROR "programs.txt names ${name}, but tests/expected/${name}.out, "
                        "whose output its manual page shows, is missing")
  endif()

  file(READ "${expected}" output)
  string(LENGTH "${output}" size)
  set(display "")
  set(lines 0)
  set(offset 0)
  while(offset LESS size)
    string(SUBSTRING "${output}" ${offset} -1 rest)
    string(FIND "${rest}" "\n" length)
    if(length EQUAL -1)
      message(FATAL_ERROR "tests/expected/${name}.out: its last line lacks its line end")
    endif()
    string(SUBSTRING "${rest}" 0 ${length} line)
    if(line MATCHES "^[ -~]*$")
      # In roff a backslash is written \e, and a line that starts with a
      # dot or an apostrophe would be a request.
      string(REPLACE "\\" "\\e" line "${line}")
      if(line MATCHES "^[.']")
        string(PREPEND line "\\&")
      endif()
    else()
      file(READ "${expected}" line OFFSET ${offset} LIMIT ${length} HEX)
      string(TOUPPER "${line}" line)
      string(REGEX REPLACE "(..)" "\\1 " line "${line}")
      string(REPEAT "[^ ]+ " 16 sixteen)
      string(REGEX REPLACE "(${sixteen})" "\\1\n" line "${line}")
      string(REPLACE " \n" "\n" line "${line}")
      string(STRIP "${line}" line)
    endif()
    string(APPEND display "${line}\n")
    math(EXPR lines "${lines} + 1")
    math(EXPR offset "${offset} + ${length} + 1")
  endwhile()
  string(REGEX REPLACE "\n$" "" NUMTABLES_OUTPUT "${display}")
  set(NUMTABLES_OUTPUT_BYTES ${size})
  math(EXPR crlf "${size} + ${lines}")
  set(NUMTABLES_OUTPUT_BYTES_CRLF ${crlf})

  # The program's own row whose standard output is a full disk, or else
  # the row for every program (*).
  file(STRINGS "${cases}" rows ENCODING UTF-8 REGEX "^[^#]")
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" fields "${row}")
    list(TRANSFORM fields STRIP)
    list(GET fields 0 program)
    list(GET fields 4 stdout)
    set(whose "")
    if(program STREQUAL name)
      set(whose own)
    elseif(program STREQUAL "*")
      set(whose every)
    endif()
    if(whose AND stdout STREQUAL "full" AND NOT DEFINED ${whose}_stderr)
      list(GET fields -2 ${whose}_status)
      list(GET fields -1 ${whose}_stderr)
    endif()
  endforeach()
  set(row own)
  if(NOT DEFINED own_stderr)
    set(row every)
  endif()
  string(REPLACE "<program>" "${name}" full_disk "${${row}_stderr}")
  if(NOT full_disk MATCHES "^${name}: write error: (.+)$")
    message(FATAL_ERROR "tests/cases.txt: no row for ${name} whose stdout is full and whose "
                        "stderr is '<program>: write error: REASON', which its manual page quotes")
  endif()
  set(NUMTABLES_FULL_DISK_STATUS "${${row}_status}")
  set(NUMTABLES_FULL_DISK "${full_disk}")
  set(NUMTABLES_FULL_DISK_REASON "${CMAKE_MATCH_1}")

  set(source "${PROJECT_SOURCE_DIR}/man/${name}.1")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
  file(READ "${source}" text)
  string(FIND "${text}" "\n.Sh SEE ALSO\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "man/${name}.1 has no SEE ALSO section, where the build names "
                        "every other program (@NUMTABLES_SEE_ALSO@)")
  endif()
  math(EXPR at "${at} + 14")
  string(SUBSTRING "${text}" ${at} -1 section)
  string(SUBSTRING "${text}" 0 ${at} before)
  string(FIND "${section}" "\n.Sh " end)
  set(after "\n")
  if(NOT end EQUAL -1)
    string(SUBSTRING "${section}" ${end} -1 after)
    string(SUBSTRING "${section}" 0 ${end} section)
  endif()
  string(REPLACE "\n" ";" references "${section}")
  list(FILTER references EXCLUDE REGEX "^$")
  if(NOT "@NUMTABLES_SEE_ALSO@" IN_LIST references)
    message(FATAL_ERROR "man/${name}.1: its SEE ALSO lacks the line @NUMTABLES_SEE_ALSO@, "
                        "where the build names every other program")
  endif()
  list(REMOVE_ITEM references "@NUMTABLES_SEE_ALSO@")
  numtables_programs(programs)
  list(REMOVE_ITEM programs ${name})
  set(sorted "")
  foreach(reference IN LISTS references)
    if(NOT reference MATCHES "^\\.Xr ([^ ]+) ([^ ]+)( ,)?$")
      message(FATAL_ERROR "man/${name}.1: its SEE ALSO holds '${reference}', "
                          "where the build sorts only lines '.Xr NAME SECTION'")
    endif()
    list(APPEND sorted "${CMAKE_MATCH_2} ${CMAKE_MATCH_1}")
  endforeach()
  list(TRANSFORM programs PREPEND "1 ")
  list(APPEND sorted ${programs})
  list(SORT sorted)
  list(TRANSFORM sorted REPLACE "^([^ ]+) (.+)$" ".Xr \\2 \\1")
  list(JOIN sorted " ,\n" section)
  file(CONFIGURE OUTPUT "${page}" CONTENT "${before}${section}${after}" @ONLY)
endfunction()
