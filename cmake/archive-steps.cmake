# The steps of numtables_archive(), one a run: `cmake -DSTEP=<step> -D<input>=...
# -P cmake/archive-steps.cmake`.
#   hashes   after each link, OUTPUT: the SHA-256 of each of TOOLS (the files
#            besides the source that shaped the programs) and of the
#            libraries they load.  The archive step refuses programs linked
#            with other files than those installed now: Ninja compares times,
#            and dpkg gives a file its package's, maybe older.
#   notices  OUTPUT, THIRD-PARTY-NOTICES: the notice (NOTICES/packages.txt)
#            of the package of each file that the linkers' MAPS name, listed
#            in LINKED; one of no package, without a notice or not among
#            TOOLS (whose change relinks the programs) fails it.
#   archive  <NAME>.<FORMAT>, packed the same everywhere; <NAME>.buildinfo,
#            its record in Debian's form: its sums, and the package and
#            version of each file that shaped it (TOOLS, CMake, Ninja, the
#            archivers, the libraries they load, the headers read, the files
#            linked); <NAME>.<FORMAT>.sha256.  The build removes the three
#            before it links, and a failed step leaves none of them.
#   members  fails unless each member of ARCHIVE is a regular file or folder.
cmake_minimum_required(VERSION 3.25)

# fail(<text>...): in the archive step, once what it made is removed.
function(fail)
  list(JOIN ARGV "" why)
  if(made)
    file(REMOVE_RECURSE ${made})
    string(APPEND why "\nNo archive, record or sum is left of this build.")
  endif()
  message(FATAL_ERROR "${why}")
endfunction()

# read(<var> <command>...): the command's output, less its trailing white
# space; its failure fails the step.  run(<command>...): its output unread.
function(read var)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    fail("${command}: ${status}")
  endif()
  set(${var} "${output}" PARENT_SCOPE)
endfunction()

function(run)
  read(output ${ARGV})
endfunction()

# need(<tool>...): the variable <tool> is its path; its package has its name.
macro(need)
  foreach(tool IN ITEMS ${ARGN})
    find_program(${tool} NAMES ${tool} NO_CACHE)
    if(NOT ${tool})
      fail("The archive needs ${tool}: apt-get install ${tool}")
    endif()
  endforeach()
endmacro()

function(realpaths var)
  set(result "")
  foreach(file IN LISTS ARGN)
    get_filename_component(file "${file}" REALPATH)
    list(APPEND result "${file}")
  endforeach()
  set(${var} "${result}" PARENT_SCOPE)
endfunction()

# loads(<var> <file>...): what the programs among the files load, less LD_PRELOAD.
function(loads var)
  execute_process(COMMAND env -u LD_PRELOAD ldd ${ARGN} OUTPUT_VARIABLE found ERROR_QUIET)
  string(REGEX MATCHALL "=> /[^ ]+" found "${found}")
  list(TRANSFORM found REPLACE "^=> " "")
  set(${var} "${found}" PARENT_SCOPE)
endfunction()

function(toolchain_sums var)
  loads(shared ${TOOLS})
  realpaths(files ${TOOLS} ${shared})
  list(REMOVE_DUPLICATES files)
  list(SORT files)
  set(sums "")
  foreach(file IN LISTS files)
    file(SHA256 "${file}" sum)
    string(APPEND sums "${sum}  ${file}\n")
  endforeach()
  set(${var} "${sums}" PARENT_SCOPE)
endfunction()

# linked_files(<var> <map>...): each object file that the maps (lld's or
# GNU ld's) name and each archive a member was taken from, as real paths (a
# relative one is the build tree's); not the programs' own object files.
function(linked_files var)
  set(files "")
  foreach(map IN LISTS ARGN)
    if(NOT EXISTS "${map}")
      fail("${map} is missing: the programs' link left no map")
    endif()
    file(STRINGS "${map}" lines REGEX "\\.(o|obj|a)[(: ]|\\.(o|obj)$")
    foreach(line IN LISTS lines)
      # Not the linker script's patterns, such as *crtbegin.o(.ctors).
      string(REGEX MATCHALL "(^|[ \t])[^ \t:()*?]+\\.(a\\(|(obj|o)([: ]|$))" found "${line}")
      foreach(file IN LISTS found)
        string(REGEX REPLACE "^[ \t]+|[(: ]$" "" file "${file}")
        get_filename_component(file "${file}" REALPATH BASE_DIR "${BINARY_DIR}")
        if(NOT EXISTS "${file}")
          fail("${map} names ${file}, which is missing")
        endif()
        list(APPEND files "${file}")
      endforeach()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES files)
  list(JOIN PROGRAMS "|" own)
  list(FILTER files EXCLUDE REGEX "^${BINARY_DIR}/CMakeFiles/(${own})\\.dir/")
  list(SORT files)
  set(${var} "${files}" PARENT_SCOPE)
endfunction()

# owners(<var> <path>...): the package of each path, as dpkg names it
# (musl-dev, or musl-dev:arm64 where several architectures are installed).
# dpkg may know /usr/bin/tar as /bin/tar, /lib/x as /usr/lib/x: it is asked
# both forms, and they are compared in the /usr one.
function(owners var)
  set(merged "^/(bin|sbin|lib[^/]*)/")
  set(keys ${ARGN})
  list(TRANSFORM keys REPLACE "${merged}" "/usr/\\1/")
  set(shorts ${keys})
  list(TRANSFORM shorts REPLACE "^/usr/(bin|sbin|lib[^/]*)/" "/\\1/")
  execute_process(COMMAND dpkg-query -S ${keys} ${shorts} OUTPUT_VARIABLE answers ERROR_QUIET)
  string(REPLACE "\n" ";" answers "${answers}")
  set(answered "")
  set(answered_packages "")
  foreach(answer IN LISTS answers)
    if(answer MATCHES "^([^ ,]+)(, [^:]+)?: (/.*)$")
      list(APPEND answered_packages "${CMAKE_MATCH_1}")
      string(REGEX REPLACE "${merged}" "/usr/\\1/" key "${CMAKE_MATCH_3}")
      list(APPEND answered "${key}")
    endif()
  endforeach()
  set(result "")
  foreach(path key IN ZIP_LISTS ARGN keys)
    list(FIND answered "${key}" index)
    if(index EQUAL -1)
      fail("${path} shaped the programs or the archive, but no Debian package has it")
    endif()
    list(GET answered_packages ${index} owner)
    list(APPEND result "${owner}")
  endforeach()
  set(${var} "${result}" PARENT_SCOPE)
endfunction()

# check_members(<archive>): each member a regular file or a folder.  Listed
# by name from its folder: `cmake -E tar` lists nothing, and succeeds, for
# a path outside ASCII in the C locale.
function(check_members archive)
  get_filename_component(folder "${archive}" DIRECTORY)
  get_filename_component(name "${archive}" NAME)
  read(listing "${CMAKE_COMMAND}" -E chdir "${folder}" "${CMAKE_COMMAND}" -E tar tvf "${name}")
  string(REGEX MATCHALL "(^|\n)[^-d\n][^\n]*" odd "${listing}")
  if(listing STREQUAL "" OR odd)
    fail("${archive}: no members, or a member that is not a regular file or a folder:${odd}")
  endif()
endfunction()

function(step_notices)
  file(REMOVE "${OUTPUT}")
  linked_files(linked ${MAPS})
  owners(packages ${linked})
  file(STRINGS "${NOTICES}/packages.txt" rows REGEX "^[^#]")
  foreach(row IN LISTS rows)
    if(row MATCHES "^ *([^ |]+) *\\| *([^ |]+)")
      set(notice_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(texts "")
  foreach(file package IN ZIP_LISTS linked packages)
    string(REGEX REPLACE ":.*" "" package "${package}")
    if(NOT notice_${package})
      fail("${file}, which the programs link, is Debian's ${package}, which has no notice in "
          "${NOTICES}/packages.txt: add its copyright holders and licence there")
    endif()
    list(APPEND texts "${notice_${package}}")
  endforeach()
  realpaths(tools ${TOOLS})
  foreach(file IN LISTS linked)
    if(NOT file IN_LIST tools)
      fail("${file} went into the programs, but is not among the files whose change relinks them "
          "(NUMTABLES_TOOLCHAIN_FILES of the toolchain file)")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES texts)
  list(SORT texts)
  set(content "The programs in this package are linked statically: they contain code
from the libraries below, whose notices follow as their licences ask.
numtables itself is under the MIT licence, in LICENSE.
")
  foreach(text IN LISTS texts)
    file(READ "${NOTICES}/${text}" notice)
    string(REGEX REPLACE "\\.txt$" "" library "${text}")
    string(APPEND content "\n\n======== ${library} ========\n\n${notice}")
  endforeach()
  list(JOIN linked "\n" list)
  file(WRITE "${LINKED}" "${list}\n")
  file(WRITE "${OUTPUT}.new" "${content}")
  file(RENAME "${OUTPUT}.new" "${OUTPUT}")
endfunction()

function(step_archive)
  set(file_name "${NAME}.${FORMAT}")
  set(made "${BINARY_DIR}/${file_name}" "${BINARY_DIR}/${NAME}.buildinfo" "${BINARY_DIR}/${file_name}.sha256")
  set(work "${BINARY_DIR}/archive-work")
  set(packed "${work}/${file_name}")
  file(REMOVE_RECURSE ${made} "${work}")
  file(MAKE_DIRECTORY "${work}")
  # Staged outside the build tree, where a caching file system (FUSE, in
  # reproducibility checks) could make tar see a folder change as it reads.
  read(stage mktemp -d -t numtables-stage.XXXXXXXX)
  list(APPEND made "${stage}")
  toolchain_sums(now)
  foreach(map IN LISTS MAPS)
    if(NOT EXISTS "${map}.sha256")
      fail("${map}.sha256 is missing: the link left no sums of its tools")
    endif()
    file(READ "${map}.sha256" then)
    if(NOT then STREQUAL now)
      string(REPLACE "\n" ";" then "${then}")
      string(REPLACE "\n" ";" changed "${now}")
      list(REMOVE_ITEM changed ${then})
      list(TRANSFORM changed REPLACE "^[0-9a-f]+  " "")
      get_filename_component(program "${map}" NAME_WLE)
      fail("${changed} changed since ${program} was linked: rebuild the programs, "
          "`cmake --build --preset <preset> --clean-first` (or `cmake --build ${BINARY_DIR} --clean-first`)")
    endif()
  endforeach()
  if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    set(EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  elseif(DEFINED ENV{SOURCE_DATE_EPOCH} OR NOT EPOCH MATCHES "^[0-9]+$")
    fail("SOURCE_DATE_EPOCH is '$ENV{SOURCE_DATE_EPOCH}' and the release date '${EPOCH}': "
        "neither is a number of seconds")
  endif()
  # The install as it is for everyone: no links for files, no second
  # prefix.  GNU strip stamps a Windows program with SOURCE_DATE_EPOCH (else
  # the time); in C and UTC the tools read no locale or time zone files.
  set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
  set(ENV{LC_ALL} C)
  set(ENV{TZ} UTC0)
  unset(ENV{CMAKE_INSTALL_MODE})
  unset(ENV{DESTDIR})
  run("${CMAKE_COMMAND}" --install "${BINARY_DIR}" --prefix "${stage}/${NAME}" --strip)
  if(FORMAT STREQUAL "tar.gz")
    need(tar gzip)
    run("${tar}" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner
        --mode=u=rwX,go=rX "--mtime=@${EPOCH}" -C "${stage}" -cf "${work}/${NAME}.tar" "${NAME}")
    run("${gzip}" -9n "${work}/${NAME}.tar")
    set(tools "${tar}" "${gzip}")
  elseif(FORMAT STREQUAL "zip")
    need(zip strip-nondeterminism perl)
    # -y keeps a link a link, for the member check to see; -X leaves out
    # owners and local times.  strip-nondeterminism sorts the members and
    # sets their times, in UTC by TZ=UTC0, which reads no zone file.
    run("${CMAKE_COMMAND}" -E chdir "${stage}" "${zip}" -q -r -X -y "${packed}" "${NAME}")
    run("${strip-nondeterminism}" --type zip --timestamp "${EPOCH}" "${packed}")
    # A Perl program: the modules that did the work count too.
    read(modules "${perl}" -MFile::StripNondeterminism::handlers::zip -le "print for values %INC")
    string(REPLACE "\n" ";" modules "${modules}")
    set(tools "${zip}" "${strip-nondeterminism}" "${perl}" ${modules})
  else()
    fail("FORMAT is '${FORMAT}': tar.gz or zip")
  endif()
  check_members("${packed}")
  file(STRINGS "${LINKED}" linked)
  set(headers "")
  if(MAKE_PROGRAM MATCHES "ninja")
    read(deps "${MAKE_PROGRAM}" -C "${BINARY_DIR}" -t deps)
    string(REGEX MATCHALL "\n    /[^\n]+" headers "${deps}")
    list(TRANSFORM headers STRIP)
  endif()
  # clang's driver reads the system's release files to find its distribution.
  list(APPEND tools ${TOOLS} "${CMAKE_COMMAND}" "${MAKE_PROGRAM}" /etc/os-release /etc/debian_version)
  loads(shared ${tools})
  # A link's package and its target's: clang's clang++ leads to clang-14's.
  set(paths "")
  foreach(path IN LISTS tools headers linked shared)
    string(FIND "${path}" "${SOURCE_DIR}/" in_source)
    string(FIND "${path}" "${BINARY_DIR}/" in_build)
    if(path AND NOT in_source EQUAL 0 AND NOT in_build EQUAL 0)
      if(IS_SYMLINK "${path}")
        list(APPEND paths "${path}")
      endif()
      get_filename_component(real "${path}" REALPATH)
      list(APPEND paths "${real}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES paths)
  owners(packages ${paths})
  list(REMOVE_DUPLICATES packages)
  # As Debian's records name them: an architecture only if not the build's.
  read(build_arch dpkg --print-architecture)
  read(depends dpkg-query -W -f "\${Package}:\${Architecture} (= \${Version})\n" ${packages})
  string(REGEX REPLACE ":(${build_arch}|all) \\(" " (" depends "${depends}")
  string(REPLACE "\n" ";" depends "${depends}")
  list(REMOVE_DUPLICATES depends)
  list(SORT depends)
  list(JOIN depends ",\n " depends)
  # Debian's architecture of the programs, where it has one (none is Windows).
  string(REGEX REPLACE ".+" "Architecture: \\0\n" architecture "${ARCHITECTURE}")
  file(SIZE "${packed}" size)
  set(checksums "")
  foreach(field IN ITEMS Md5 Sha1 Sha256)
    string(TOUPPER "${field}" algorithm)
    file(${algorithm} "${packed}" ${algorithm})
    string(APPEND checksums "Checksums-${field}:\n ${${algorithm}} ${size} ${file_name}\n")
  endforeach()
  file(WRITE "${work}/${NAME}.buildinfo" "Format: 1.0
Source: ${SOURCE}
${architecture}Version: ${VERSION}
${checksums}Build-Architecture: ${build_arch}
Installed-Build-Depends:
 ${depends}
Environment:
 SOURCE_DATE_EPOCH=\"${EPOCH}\"
")
  file(WRITE "${packed}.sha256" "${SHA256}  ${file_name}\n")
  # Only now do the three take their names, each mode 644 whatever the umask.
  foreach(file IN ITEMS "${file_name}" "${NAME}.buildinfo" "${file_name}.sha256")
    file(CHMOD "${work}/${file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(RENAME "${work}/${file}" "${BINARY_DIR}/${file}")
  endforeach()
  file(REMOVE_RECURSE "${work}" "${stage}")
  message(STATUS "${file_name}: ${SHA256}")
endfunction()

if(STEP STREQUAL "hashes")
  toolchain_sums(sums)
  file(WRITE "${OUTPUT}" "${sums}")
elseif(STEP STREQUAL "members")
  check_members("${ARCHIVE}")
elseif(STEP MATCHES "^(notices|archive)$")
  cmake_language(CALL step_${STEP})
else()
  fail("STEP is '${STEP}': hashes, notices, archive or members")
endif()
