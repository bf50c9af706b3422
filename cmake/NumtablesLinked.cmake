# numtables_linked(<var> <map> ...)
#
# Sets <var> to the files whose code went into the programs, read from
# their linkers' maps (lld's or GNU ld's, -Map): every object file named,
# and every archive from which a member was taken.  An archive that is
# only loaded, and gives nothing, is left out, as is the project's own
# object code.  Paths are absolute and free of .. and links.

function(numtables_linked var)
  set(files "")
  foreach(map IN LISTS ARGN)
    file(STRINGS "${map}" lines REGEX "/[^ ]+\\.(o|obj|a)")
    foreach(line IN LISTS lines)
      string(REGEX MATCHALL "/[^ :()]+\\.(obj|o|a\\()" found "${line}")
      foreach(file IN LISTS found)
        string(REGEX REPLACE "\\($" "" file "${file}")
        get_filename_component(file "${file}" REALPATH)
        list(APPEND files "${file}")
      endforeach()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES files)
  list(FILTER files EXCLUDE REGEX "\\.dir/.*\\.(o|obj)$")
  list(SORT files)
  set(${var} "${files}" PARENT_SCOPE)
endfunction()
