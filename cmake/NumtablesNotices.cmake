# THIRD-PARTY-NOTICES: the notices of the libraries whose code a static
# build links into the programs, as their licences ask of copies in binary
# form.  Which libraries those are is read from the linker's maps after
# every link, so a library that starts to contribute code can't go
# unnoticed: one without a notice in notices/ fails the build.
#
# Included from CMakeLists.txt, it adds the rule and installs the file
# beside LICENSE (in <docdir>, the variable NUMTABLES_DOCDIR); run with
# `cmake -P`, it writes the file:
#   cmake -D OUTPUT=FILE -D NOTICES=DIR -D MAPS=MAP;... -P NumtablesNotices.cmake

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(notices "${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES")
  set(maps "")
  foreach(program IN LISTS NUMTABLES_PROGRAMS)
    list(APPEND maps "${PROJECT_BINARY_DIR}/link-maps/${program}.map")
  endforeach()
  file(GLOB texts "${PROJECT_SOURCE_DIR}/notices/*.txt")
  add_custom_command(
      OUTPUT "${notices}"
      COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${notices}" "-DNOTICES=${PROJECT_SOURCE_DIR}/notices"
              "-DMAPS=${maps}" -P "${CMAKE_CURRENT_LIST_FILE}"
      DEPENDS ${NUMTABLES_PROGRAMS} ${texts} "${CMAKE_CURRENT_LIST_FILE}"
              "${CMAKE_CURRENT_LIST_DIR}/NumtablesLinked.cmake"
      COMMENT "Third-party notices of the code linked into the programs"
      VERBATIM
  )
  add_custom_target(third-party-notices ALL DEPENDS "${notices}")
  install(FILES "${notices}" DESTINATION "${NUMTABLES_DOCDIR}")
  return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/NumtablesLinked.cmake")
numtables_linked(linked ${MAPS})

# Where each library's files live, and its notice in notices/.
set(libraries "")
foreach(file IN LISTS linked)
  if(file MATCHES "-linux-musl/")
    set(library musl)
  elseif(file MATCHES "/gcc(-cross)?/")
    set(library gcc-runtime)
  elseif(file MATCHES "-w64-mingw32/lib/")
    set(library mingw-w64)
  else()
    message(FATAL_ERROR "No third-party notice is known for ${file}, which the programs link: "
        "add its library's to notices/ and to NumtablesNotices.cmake")
  endif()
  list(APPEND libraries ${library})
endforeach()
list(REMOVE_DUPLICATES libraries)
list(SORT libraries)

set(text "The programs in this package are linked statically: they contain code
from the libraries below, whose notices follow as their licences ask.
numtables itself is under the MIT licence, in LICENSE.
")
foreach(library IN LISTS libraries)
  file(READ "${NOTICES}/${library}.txt" notice)
  string(APPEND text "\n\n======== ${library} ========\n\n${notice}")
endforeach()
file(WRITE "${OUTPUT}" "${text}")
