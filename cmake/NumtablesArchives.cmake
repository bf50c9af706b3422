# Run by CPack once it has made the archives (CPACK_POST_BUILD_SCRIPTS).
#
# CPack 3.25 leaves part of an archive to whoever builds it: entries in the
# order the file system lists them, the builder's uid, gid and umask, and
# in a .zip a DOS time in the builder's time zone.  This script rewrites
# each archive with the archive tools' own normalising options, so that
# only the installed files, their install-rule modes and SOURCE_DATE_EPOCH
# remain:
#   .tar.gz  GNU tar: entries in name order, owner and group 0 by number,
#            modes 644 and 755, SOURCE_DATE_EPOCH as every time; gzip -n:
#            no name or time
#   .zip     strip-nondeterminism (Debian's own normaliser): entries in
#            name order, times in UTC, no uid or gid, modes 644 and 755
# Beside each archive it writes NAME.buildinfo, the Debian packages and
# versions of the tools that shaped its bytes (NumtablesRecord.cmake), and
# then SHA256SUMS, in the form `sha256sum -c` reads, for every archive of
# this version in the build tree.  Every file it leaves is mode 644,
# whatever the umask.
#
# Any step that fails fails cpack, and takes this run's archives and their
# sums away with it: what is left is only what was normalised and recorded.

set(made "${CPACK_PACKAGE_FILES}")
set(dir "${CPACK_PACKAGE_DIRECTORY}")
set(prefix "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-")

# SHA256SUMS: this run's archives (still in CPack's own folder, from which
# it copies them once this script is done), and the other archives of this
# version already in the folder.
function(write_sums)
  file(GLOB archives LIST_DIRECTORIES false "${dir}/${prefix}*.tar.gz" "${dir}/${prefix}*.zip")
  set(names "")
  set(lines "")
  foreach(archive IN LISTS made archives)
    get_filename_component(name "${archive}" NAME)
    if(EXISTS "${archive}" AND NOT name IN_LIST names)
      list(APPEND names "${name}")
      file(SHA256 "${archive}" hash)
      list(APPEND lines "${name}|${hash}  ${name}")
    endif()
  endforeach()
  list(SORT lines)
  list(TRANSFORM lines REPLACE "^[^|]*\\|" "")
  list(JOIN lines "\n" sums)
  if(sums)
    string(APPEND sums "\n")
  endif()
  file(WRITE "${dir}/SHA256SUMS" "${sums}")
  file(CHMOD "${dir}/SHA256SUMS" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

function(fail)
  foreach(archive IN LISTS made)
    get_filename_component(name "${archive}" NAME)
    string(REGEX REPLACE "\\.(tar\\.gz|zip)$" ".buildinfo" record "${dir}/${name}")
    file(REMOVE "${archive}" "${dir}/${name}" "${record}")
  endforeach()
  write_sums()
  list(JOIN ARGV "" why)
  message(FATAL_ERROR "${why}\nNo archive is left of this run.")
endfunction()

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGV " " command)
    fail("${command}: ${status}")
  endif()
endfunction()

function(need var tool package)
  find_program(${var} NAMES ${tool})
  if(NOT ${var})
    fail("The archives need ${tool}: apt-get install ${package}")
  endif()
endfunction()

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch MATCHES "^[0-9]+$")
  fail("SOURCE_DATE_EPOCH is '${epoch}', not a number of seconds: the archives would carry the time of the build")
endif()

set(tools "")
foreach(archive IN LISTS made)
  get_filename_component(name "${archive}" NAME)
  if(name MATCHES "\\.tar\\.gz$")
    need(tar_tool tar tar)
    need(gzip_tool gzip gzip)
    list(APPEND tools "${tar_tool}" "${gzip_tool}")
    # The top folder, which CPack does not list, is made here.
    string(REGEX REPLACE "\\.tar\\.gz$" "" top "${name}")
    set(work "${dir}/_CPack_Packages/normalised")
    file(REMOVE_RECURSE "${work}")
    file(MAKE_DIRECTORY "${work}/${top}")
    run("${tar_tool}" -xzf "${archive}" -C "${work}")
    run("${tar_tool}" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner
        --mode=u=rwX,go=rX "--mtime=@${epoch}" -C "${work}" -cf "${work}.tar" "${top}")
    run("${gzip_tool}" -9nf "${work}.tar")
    file(RENAME "${work}.tar.gz" "${archive}")
    file(REMOVE_RECURSE "${work}")
  elseif(name MATCHES "\\.zip$")
    need(strip_nondeterminism strip-nondeterminism strip-nondeterminism)
    run("${strip_nondeterminism}" --type zip --timestamp "${epoch}" "${archive}")
    # A Perl program: the modules that did the work count, with Perl.
    need(perl perl perl)
    execute_process(
        COMMAND "${perl}" -MFile::StripNondeterminism::handlers::zip -e "print join(qq(;), values %INC)"
        OUTPUT_VARIABLE modules RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      fail("Perl can't load strip-nondeterminism's zip handler: ${status}")
    endif()
    list(APPEND tools "${strip_nondeterminism}" "${perl}" ${modules})
  else()
    fail("${name}: no way to normalise it is known")
  endif()
  file(CHMOD "${archive}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()

# The record of tools (NumtablesRecord.cmake).
include("${CMAKE_CURRENT_LIST_DIR}/NumtablesRecord.cmake")
numtables_record_packages(versions ${tools})
list(JOIN versions ",\n " versions)
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE build_arch OUTPUT_STRIP_TRAILING_WHITESPACE)

foreach(archive IN LISTS made)
  get_filename_component(name "${archive}" NAME)
  string(REGEX REPLACE "\\.(tar\\.gz|zip)$" ".buildinfo" record "${dir}/${name}")
  file(SHA256 "${archive}" hash)
  file(SIZE "${archive}" size)
  file(WRITE "${record}" "Format: 1.0
Source: ${CPACK_PACKAGE_NAME}
Version: ${CPACK_PACKAGE_VERSION}
Archive: ${name}
Checksums-Sha256:
 ${hash} ${size} ${name}
Build-Architecture: ${build_arch}
Source-Date-Epoch: ${epoch}
Build-Tools:
 ${versions}
")
  file(CHMOD "${record}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()

write_sums()
