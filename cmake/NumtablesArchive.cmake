# numtables_archive(NAME <stem> FORMAT tar.gz|zip ARCHITECTURE <debian arch>|-
#                   DOCDIR <dir> EPOCH <s> PROGRAMS <target>... NOTICES <dir>)
# A static build's THIRD-PARTY-NOTICES, installed in <DOCDIR>, and target
# `archive`, which the workflows build once the tests pass: the staged
# install, stripped, packed the same everywhere, with its sum and its
# record.  The stripped programs must stay within NUMTABLES_SIZE_LIMIT
# bytes, which the toolchain file sets.  cmake/archive.sh does the work.
function(numtables_archive)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;FORMAT;ARCHITECTURE;DOCDIR;EPOCH;NOTICES"
                        "PROGRAMS")
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/archive.sh")
  set(notices "${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES")
  set(map_dir "${PROJECT_BINARY_DIR}/link-maps")
  set(stem "${PROJECT_BINARY_DIR}/${arg_NAME}")
  # A build removes the archive, its sum and record before it compiles: a
  # failed build or test leaves none of them.
  add_custom_target(no-release COMMAND "${CMAKE_COMMAND}" -E rm -f "${stem}.${arg_FORMAT}"
                                       "${stem}.${arg_FORMAT}.sha256" "${stem}.buildinfo" VERBATIM)
  # Each link lists, as it ends, the files that its map names and the tools
  # that made the program, with their packages as installed then: what the
  # notices and the record name is what made these programs.
  set(tools "${CMAKE_CXX_COMPILER}" "${CMAKE_LINKER}" "${CMAKE_MAKE_PROGRAM}")
  if(CMAKE_RC_COMPILER)
    list(APPEND tools "${CMAKE_RC_COMPILER}")
  endif()
  set(used "")
  foreach(program IN LISTS arg_PROGRAMS)
    list(APPEND used "${map_dir}/${program}.used")
    add_dependencies(${program} no-release)
    add_custom_command(
      TARGET ${program}
      POST_BUILD
      COMMAND sh "${script}" linked "${map_dir}/${program}.used" "${map_dir}/${program}.map"
              ${tools}
      BYPRODUCTS "${map_dir}/${program}.used"
      VERBATIM)
  endforeach()
  file(GLOB notice_files "${arg_NOTICES}/*")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${arg_NOTICES}/packages.txt")
  add_custom_command(
    OUTPUT "${notices}"
    BYPRODUCTS "${map_dir}/notices.txt" "${map_dir}/notices.unmet"
    COMMAND sh "${script}" notices "${notices}" "${arg_NOTICES}" "${map_dir}/notices.txt" ${used}
    DEPENDS ${arg_PROGRAMS} ${notice_files} "${script}"
    COMMENT "Third-party notices of the code linked into the programs"
    VERBATIM)
  add_custom_target(third-party-notices ALL DEPENDS "${notices}")
  install(FILES "${notices}" DESTINATION "${arg_DOCDIR}")

  list(JOIN arg_PROGRAMS " " programs)
  add_custom_target(
    archive
    COMMAND
      "${CMAKE_COMMAND}" -E env "BUILD=${PROJECT_BINARY_DIR}" "NAME=${arg_NAME}"
      "FORMAT=${arg_FORMAT}" "EPOCH=${arg_EPOCH}" "LIMIT=${NUMTABLES_SIZE_LIMIT}"
      "ARCHITECTURE=${arg_ARCHITECTURE}" "SOURCE=${PROJECT_NAME}" "VERSION=${PROJECT_VERSION}"
      "PROGRAMS=${programs}" "CMAKE=${CMAKE_COMMAND}" "STRIP=${CMAKE_STRIP}" sh "${script}" pack
      ${used}
    COMMENT "Archive ${arg_NAME}.${arg_FORMAT}, its record and sum"
    VERBATIM)
  add_dependencies(archive third-party-notices ${arg_PROGRAMS})
endfunction()
