# numtables_archive(NAME <stem> FORMAT tar.gz|zip ARCHITECTURE <debian arch>|-
#                   DOCDIR <dir> EPOCH <s> PROGRAMS <target>... NOTICES <dir>
#                   TOOLS <path>...)
# A static build's THIRD-PARTY-NOTICES, installed in <DOCDIR>, and target
# `archive`, which the workflows build once the tests pass; the work and its
# reasons are in cmake/archive-steps.cmake.
function(numtables_archive)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;FORMAT;ARCHITECTURE;DOCDIR;EPOCH;NOTICES"
                        "PROGRAMS;TOOLS")
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/archive-steps.cmake")
  set(notices "${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES")
  set(linked "${PROJECT_BINARY_DIR}/link-maps/linked-files.txt")
  set(stem "${PROJECT_BINARY_DIR}/${arg_NAME}")
  add_custom_target(no-release COMMAND "${CMAKE_COMMAND}" -E rm -f "${stem}.${arg_FORMAT}"
                                       "${stem}.${arg_FORMAT}.sha256" "${stem}.buildinfo" VERBATIM)
  set(maps "")
  foreach(program IN LISTS arg_PROGRAMS)
    set(map "${PROJECT_BINARY_DIR}/link-maps/${program}.map")
    list(APPEND maps "${map}")
    add_dependencies(${program} no-release)
    add_custom_command(
      TARGET ${program} POST_BUILD VERBATIM
      COMMAND "${CMAKE_COMMAND}" -DSTEP=hashes "-DOUTPUT=${map}.sha256" "-DTOOLS=${arg_TOOLS}" -P
              "${script}")
  endforeach()
  file(GLOB notice_files "${arg_NOTICES}/*")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${arg_NOTICES}/packages.txt")
  add_custom_command(
    OUTPUT "${notices}"
    BYPRODUCTS "${linked}"
    COMMAND "${CMAKE_COMMAND}" -DSTEP=notices "-DOUTPUT=${notices}" "-DNOTICES=${arg_NOTICES}"
            "-DMAPS=${maps}" "-DTOOLS=${arg_TOOLS}" "-DBINARY_DIR=${PROJECT_BINARY_DIR}"
            "-DPROGRAMS=${arg_PROGRAMS}" "-DLINKED=${linked}" -P "${script}"
    DEPENDS ${arg_PROGRAMS} ${notice_files} "${script}"
    COMMENT "Third-party notices of the code linked into the programs"
    VERBATIM)
  add_custom_target(third-party-notices ALL DEPENDS "${notices}")
  install(FILES "${notices}" DESTINATION "${arg_DOCDIR}")

  add_custom_target(
    archive
    COMMAND
      "${CMAKE_COMMAND}" -DSTEP=archive "-DNAME=${arg_NAME}" "-DFORMAT=${arg_FORMAT}"
      "-DSOURCE=${PROJECT_NAME}" "-DVERSION=${PROJECT_VERSION}" "-DARCHITECTURE=${arg_ARCHITECTURE}"
      "-DEPOCH=${arg_EPOCH}" "-DBINARY_DIR=${PROJECT_BINARY_DIR}"
      "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DMAPS=${maps}" "-DLINKED=${linked}"
      "-DTOOLS=${arg_TOOLS}" "-DPROGRAMS=${arg_PROGRAMS}" "-DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}"
      "-DGENERATOR=${CMAKE_GENERATOR}" -P "${script}"
    COMMENT "Archive ${arg_NAME}.${arg_FORMAT}, its record and sum"
    VERBATIM)
  add_dependencies(archive third-party-notices ${arg_PROGRAMS})
endfunction()
