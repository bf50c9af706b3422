# numtables_record_packages(<var> <tool> ...)
#
# For an archive's .buildinfo: sets <var> to "package (= version)" for
# every Debian package whose files shaped the archive's bytes, sorted:
#   the compiler, linker and strip (CPACK_NUMTABLES_TOOLS), CMake, Ninja
#   and the archive tools given (<tool> ...), with the shared libraries
#   that each loads;
#   the headers that the sources read, from Ninja's dependency log (the
#   presets' generator; other generators keep no such log, and their
#   records leave the headers out);
#   the libraries whose code was linked, from the linkers' maps.
# A file that no package has fails the packaging (fail(), from
# NumtablesArchives.cmake): the record would be incomplete.  Run by CPack,
# with the CPACK_NUMTABLES_* variables of NumtablesPackaging.cmake.

include("${CMAKE_CURRENT_LIST_DIR}/NumtablesLinked.cmake")

function(numtables_record_packages var)
  file(GLOB maps "${CPACK_NUMTABLES_BINARY_DIR}/link-maps/*.map")
  numtables_linked(linked ${maps})
  set(headers "")
  if(CPACK_NUMTABLES_MAKE_PROGRAM MATCHES "ninja")
    execute_process(COMMAND "${CPACK_NUMTABLES_MAKE_PROGRAM}" -C "${CPACK_NUMTABLES_BINARY_DIR}" -t deps
        OUTPUT_VARIABLE deps RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      fail("ninja -t deps: ${status}")
    endif()
    string(REGEX MATCHALL "\n    /[^\n]+" headers "${deps}")
    list(TRANSFORM headers STRIP)
  endif()
  set(tools ${ARGN} ${CPACK_NUMTABLES_TOOLS} "${CMAKE_COMMAND}" "${CPACK_NUMTABLES_MAKE_PROGRAM}")
  set(shared "")
  foreach(tool IN LISTS tools)
    # What a tool loads of itself, not what this run preloads (faketime,
    # when a reproducibility check varies the time).
    execute_process(COMMAND env -u LD_PRELOAD ldd "${tool}"
        OUTPUT_VARIABLE loads ERROR_QUIET RESULT_VARIABLE status)
    if(status EQUAL 0)
      string(REGEX MATCHALL "=> /[^ ]+" loads "${loads}")
      list(TRANSFORM loads REPLACE "^=> " "")
      list(APPEND shared ${loads})
    endif()
  endforeach()
  set(paths "")
  foreach(path IN LISTS tools headers linked shared)
    string(FIND "${path}" "${CPACK_NUMTABLES_SOURCE_DIR}/" in_source)
    string(FIND "${path}" "${CPACK_NUMTABLES_BINARY_DIR}/" in_build)
    if(path AND NOT in_source EQUAL 0 AND NOT in_build EQUAL 0)
      get_filename_component(path "${path}" REALPATH)
      list(APPEND paths "${path}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES paths)
  # dpkg knows a file by the path its package ships; on a merged /usr that
  # may be /bin/tar for /usr/bin/tar.  Every file must be a package's.
  set(asked "")
  foreach(path IN LISTS paths)
    string(REGEX REPLACE "^/usr/(bin|sbin|lib[^/]*)/" "/\\1/" short "${path}")
    list(APPEND asked "${path}" "${short}")
  endforeach()
  list(REMOVE_DUPLICATES asked)
  execute_process(COMMAND dpkg-query -S ${asked} OUTPUT_VARIABLE answers ERROR_QUIET)
  string(REPLACE "\n" ";" answers "${answers}")
  list(FILTER answers EXCLUDE REGEX "^diversion ")
  set(owners "")
  set(owned "")
  foreach(answer IN LISTS answers)
    if(answer MATCHES "^(.+): (/[^:]*)$")
      string(REPLACE ", " ";" packages "${CMAKE_MATCH_1}")
      list(APPEND owners ${packages})
      list(APPEND owned "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES owners)
  foreach(path IN LISTS paths)
    string(REGEX REPLACE "^/usr/(bin|sbin|lib[^/]*)/" "/\\1/" short "${path}")
    if(NOT path IN_LIST owned AND NOT short IN_LIST owned)
      fail("${path} shaped the archives, but no Debian package has it: the record would be incomplete")
    endif()
  endforeach()
  execute_process(
      COMMAND dpkg-query -W -f "\${binary:Package} (= \${Version})\n" ${owners}
      OUTPUT_VARIABLE versions RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("dpkg-query -W ${owners}: ${status}")
  endif()
  string(STRIP "${versions}" versions)
  string(REPLACE "\n" ";" versions "${versions}")
  list(SORT versions)
  set(${var} "${versions}" PARENT_SCOPE)
endfunction()
