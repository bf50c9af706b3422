# numtables_archive(NAME <stem> FORMAT tar.gz|zip ARCHITECTURE <debian arch>|-
#                   DOCDIR <dir> EPOCH <s> PROGRAMS <target>... NOTICES <dir>)
# A static build's THIRD-PARTY-NOTICES, installed in <DOCDIR>; target
# `archive`, which the workflows build once the tests pass; and target
# `declare-flags`, which writes tests/declared/flags/<preset>.txt from the
# build's commands.  The work and its reasons are in cmake/archive-steps.cmake;
# the platform is the toolchain file's row of cmake/platforms.txt.
function(numtables_archive)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;FORMAT;ARCHITECTURE;DOCDIR;EPOCH;NOTICES"
                        "PROGRAMS")
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/archive-steps.cmake")
  set(notices "${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES")
  set(linked "${PROJECT_BINARY_DIR}/link-maps/linked-files.txt")
  set(stem "${PROJECT_BINARY_DIR}/${arg_NAME}")
  add_custom_target(no-release COMMAND "${CMAKE_COMMAND}" -E rm -f "${stem}.${arg_FORMAT}"
                                       "${stem}.${arg_FORMAT}.sha256" "${stem}.buildinfo" VERBATIM)
  # Each link writes its own command line, one argument a line, whatever
  # the generator, beside its map.
  set(map_dir "${PROJECT_BINARY_DIR}/link-maps")
  file(WRITE "${map_dir}/write-link.sh"
       [[out=$1
shift
printf '%s\n' "$@" >"$out" && exec "$@"
]])
  set(maps "")
  foreach(program IN LISTS arg_PROGRAMS)
    list(APPEND maps "${map_dir}/${program}.map")
    add_dependencies(${program} no-release)
    set_property(
      TARGET ${program} PROPERTY RULE_LAUNCH_LINK
                                 "sh \"${map_dir}/write-link.sh\" \"${map_dir}/${program}.link\"")
  endforeach()
  file(GLOB notice_files "${arg_NOTICES}/*")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${arg_NOTICES}/packages.txt")
  add_custom_command(
    OUTPUT "${notices}"
    BYPRODUCTS "${linked}"
    COMMAND "${CMAKE_COMMAND}" -DSTEP=notices "-DOUTPUT=${notices}" "-DNOTICES=${arg_NOTICES}"
            "-DMAPS=${maps}" "-DBINARY_DIR=${PROJECT_BINARY_DIR}" "-DPROGRAMS=${arg_PROGRAMS}"
            "-DLINKED=${linked}" -P "${script}"
    DEPENDS ${arg_PROGRAMS} ${notice_files} "${script}"
    COMMENT "Third-party notices of the code linked into the programs"
    VERBATIM)
  add_custom_target(third-party-notices ALL DEPENDS "${notices}")
  install(FILES "${notices}" DESTINATION "${arg_DOCDIR}")

  # What the record's Installed-Build-Depends starts from: the platform's
  # packages, the build system's, and the base that Debian builds assume.
  string(REPLACE "," ";" packages "${NUMTABLES_PLATFORM_PACKAGES}")
  list(APPEND packages cmake ninja-build build-essential)
  # Inputs that both targets pass, a list's ; kept in its argument.
  string(REPLACE ";" "\\;" programs "${arg_PROGRAMS}")
  set(flags
      -DPRESET=${NUMTABLES_PLATFORM} "-DBINARY_DIR=${PROJECT_BINARY_DIR}"
      "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DPROGRAMS=${programs}"
      "-DDECLARED=${PROJECT_SOURCE_DIR}/tests/declared/flags/${NUMTABLES_PLATFORM}.txt")
  add_custom_target(
    archive
    COMMAND "${CMAKE_COMMAND}" -DSTEP=archive "-DNAME=${arg_NAME}" "-DFORMAT=${arg_FORMAT}"
            "-DSOURCE=${PROJECT_NAME}" "-DVERSION=${PROJECT_VERSION}"
            "-DARCHITECTURE=${arg_ARCHITECTURE}" "-DEPOCH=${arg_EPOCH}" "-DPACKAGES=${packages}"
            ${flags} -P "${script}"
    COMMENT "Archive ${arg_NAME}.${arg_FORMAT}, its record and sum"
    VERBATIM)
  add_dependencies(archive third-party-notices ${arg_PROGRAMS})
  add_custom_target(
    declare-flags COMMAND "${CMAKE_COMMAND}" -DSTEP=flags -DWRITE=ON ${flags} -P "${script}"
    COMMENT "The build's commands, as tests/declared/flags/${NUMTABLES_PLATFORM}.txt" VERBATIM)
  add_dependencies(declare-flags ${arg_PROGRAMS})
endfunction()
