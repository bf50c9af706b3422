# Run by CPack once it has made the archives (CPACK_POST_BUILD_SCRIPTS).
#
# CPack 3.25 leaves part of an archive to whoever builds it: entries in the
# order the file system lists them, the builder's uid and gid, and in a
# .zip a DOS time in the builder's time zone.  This script rewrites each
# archive with the archive tools' own normalising options, so that only the
# installed files, their install-rule modes and SOURCE_DATE_EPOCH remain:
#   .tar.gz  GNU tar: entries in name order, owner and group 0 by number,
#            SOURCE_DATE_EPOCH as every time; gzip -n: no name or time
#   .zip     strip-nondeterminism (Debian's own normaliser): entries in
#            name order, times in UTC, no uid or gid, modes 644 and 755
# It then brings SHA256SUMS, in the form `sha256sum -c` reads, up to date:
# one line for every archive made in this build tree, whichever generators
# made them.

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set: the archives would carry the time of the build")
endif()

# Without a tool the normalising needs, an archive is kept as CPack made it
# and says so, except in CI, where that is an error.
include("${CMAKE_CURRENT_LIST_DIR}/NumtablesNeed.cmake")

function(run)
  execute_process(COMMAND ${ARGV} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

set(names "")
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${archive}" NAME)
  list(APPEND names "${name}")
  if(name MATCHES "\\.tar\\.gz$")
    set(lost "${name} is not reproducible")
    numtables_need(tar_tool tar tar "${lost}")
    numtables_need(gzip_tool gzip gzip "${lost}")
    if(tar_tool AND gzip_tool)
      # Unpacked with the modes it holds (-p), whatever the umask; the
      # top folder, which CPack does not list, gets the usual 755.
      string(REGEX REPLACE "\\.tar\\.gz$" "" top "${name}")
      set(work "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/normalised")
      file(REMOVE_RECURSE "${work}")
      file(MAKE_DIRECTORY "${work}/${top}")
      run("${tar_tool}" -xpzf "${archive}" -C "${work}")
      file(CHMOD "${work}/${top}" PERMISSIONS
           OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
      run("${tar_tool}" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner
          "--mtime=@${epoch}" -C "${work}" -cf "${work}.tar" "${top}")
      run("${gzip_tool}" -9nf "${work}.tar")
      file(RENAME "${work}.tar.gz" "${archive}")
      file(REMOVE_RECURSE "${work}")
    endif()
  elseif(name MATCHES "\\.zip$")
    numtables_need(strip_nondeterminism strip-nondeterminism strip-nondeterminism
        "${name} is not reproducible")
    if(strip_nondeterminism)
      run("${strip_nondeterminism}" --type zip --timestamp "${epoch}" "${archive}")
    endif()
  endif()
endforeach()

# SHA256SUMS: the lines of earlier runs for this version's other archives
# that are still there, then these.
set(sums_file "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS")
set(lines "")
if(EXISTS "${sums_file}")
  file(STRINGS "${sums_file}" old_lines)
  foreach(line IN LISTS old_lines)
    string(REGEX REPLACE "^[0-9a-f]+  " "" old_name "${line}")
    string(FIND "${old_name}" "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-" at)
    if(at EQUAL 0 AND NOT old_name IN_LIST names AND EXISTS "${CPACK_PACKAGE_DIRECTORY}/${old_name}")
      list(APPEND lines "${old_name}|${line}")
    endif()
  endforeach()
endif()
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${archive}" NAME)
  file(SHA256 "${archive}" hash)
  list(APPEND lines "${name}|${hash}  ${name}")
endforeach()
list(SORT lines)
list(TRANSFORM lines REPLACE "^[^|]*\\|" "")
list(JOIN lines "\n" sums)
file(WRITE "${sums_file}" "${sums}\n")
