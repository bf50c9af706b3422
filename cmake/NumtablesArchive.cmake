# The archive of a static build: a .tar.gz for Linux, a .zip for Windows,
# with THIRD-PARTY-NOTICES, a record of its tools and its sum.
#
# numtables_archive(NAME <stem> FORMAT tar.gz|zip [ARCHITECTURE <debian arch>]
#                   DOCDIR <dir> EPOCH <s> PROGRAMS <target>... NOTICES <dir>
#                   TOOLS <path>...)
#
# <TOOLS> are the files that shaped the programs besides their source: the
# toolchain file's NUMTABLES_TOOLCHAIN_FILES (compiler, linker, start
# files, C library, runtime archives) and the strip.  Each program's link
# records their SHA-256, with that of the shared libraries they load, in
# link-maps/<program>.sha256; the archive refuses programs linked with
# other files than those installed now, whatever the files' times.
#
# Adds the file THIRD-PARTY-NOTICES, built with the programs and installed
# in <dir>: the notice of every Debian package whose code the linker took
# in, as listed in <NOTICES>/packages.txt.  The files linked, whatever the
# form of their path in the maps, are listed in link-maps/linked-files.txt.
# A linked file that no package owns, whose package has no notice there,
# or that is not among <TOOLS> fails the build.
#
# Adds the target `archive`, which the presets' workflows build once the
# tests have passed.  It leaves in the build tree:
#   <stem>.<FORMAT>   the install (`cmake --install --strip`) staged under
#                     <stem>/, packed by the archivers themselves: GNU tar
#                     in name order, owner and group 0 by number, modes
#                     644 and 755 and every time <EPOCH>, then gzip -n;
#                     or zip without extra attributes, then
#                     strip-nondeterminism at <EPOCH>.  A member that is
#                     not a regular file or a folder fails it.
#   <stem>.buildinfo  the archive's sums and the Debian packages, with
#                     their versions, of every file that shaped it, in
#                     Debian's .buildinfo form (deb-buildinfo(5))
#   <stem>.<FORMAT>.sha256  the archive's line, as `sha256sum -c` reads it
# The build removes the three before it links the programs, so a build,
# test or archive step that fails leaves none of them.  SOURCE_DATE_EPOCH
# in the environment, if set, takes the place of <EPOCH>.
#
# The same file run by `cmake -P` does the work: -DSTEP=notices, -DSTEP=hashes
# or -DSTEP=archive with the inputs above, or -DSTEP=members
# -DARCHIVE=<file> to check an archive's members alone.

# numtables_notice_table(<dir>): reads <dir>/packages.txt, a row a package, into
# notice_<package> (its notice's file name) and notice_files (every
# notice, with its path), in the caller's scope.
function(numtables_notice_table dir)
  file(STRINGS "${dir}/packages.txt" rows REGEX "^[^#]")
  set(files "")
  foreach(row IN LISTS rows)
    if(row MATCHES "^ *([^ |]+) *\\| *([^ |]+)")
      set(notice_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}" PARENT_SCOPE)
      list(APPEND files "${dir}/${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(notice_files "${files}" PARENT_SCOPE)
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE)
  function(numtables_archive)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;FORMAT;ARCHITECTURE;DOCDIR;EPOCH;NOTICES"
        "PROGRAMS;TOOLS")
    set(notices "${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES")
    set(linked "${PROJECT_BINARY_DIR}/link-maps/linked-files.txt")
    set(maps "")
    set(script "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
    set(archive "${PROJECT_BINARY_DIR}/${arg_NAME}.${arg_FORMAT}")
    set(release "${archive}" "${archive}.sha256" "${PROJECT_BINARY_DIR}/${arg_NAME}.buildinfo")
    add_custom_target(no-release COMMAND "${CMAKE_COMMAND}" -E rm -f ${release} VERBATIM)
    foreach(program IN LISTS arg_PROGRAMS)
      set(map "${PROJECT_BINARY_DIR}/link-maps/${program}.map")
      list(APPEND maps "${map}")
      add_dependencies(${program} no-release)
      add_custom_command(TARGET ${program} POST_BUILD
          COMMAND "${CMAKE_COMMAND}" -DSTEP=hashes "-DOUTPUT=${map}.sha256" "-DTOOLS=${arg_TOOLS}"
                  -P "${script}"
          VERBATIM)
    endforeach()
    set(table "${arg_NOTICES}/packages.txt")
    numtables_notice_table("${arg_NOTICES}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
    add_custom_command(
        OUTPUT "${notices}"
        BYPRODUCTS "${linked}"
        COMMAND "${CMAKE_COMMAND}" -DSTEP=notices "-DOUTPUT=${notices}" "-DNOTICES=${arg_NOTICES}"
                "-DMAPS=${maps}" "-DTOOLS=${arg_TOOLS}" "-DBINARY_DIR=${PROJECT_BINARY_DIR}"
                "-DPROGRAMS=${arg_PROGRAMS}" "-DLINKED=${linked}" -P "${script}"
        DEPENDS ${arg_PROGRAMS} "${table}" ${notice_files} "${script}"
        COMMENT "Third-party notices of the code linked into the programs"
        VERBATIM
    )
    add_custom_target(third-party-notices ALL DEPENDS "${notices}")
    install(FILES "${notices}" DESTINATION "${arg_DOCDIR}")

    add_custom_target(
        archive
        COMMAND "${CMAKE_COMMAND}" -DSTEP=archive "-DNAME=${arg_NAME}" "-DFORMAT=${arg_FORMAT}"
                "-DSOURCE=${PROJECT_NAME}" "-DVERSION=${PROJECT_VERSION}"
                "-DARCHITECTURE=${arg_ARCHITECTURE}" "-DEPOCH=${arg_EPOCH}"
                "-DBINARY_DIR=${PROJECT_BINARY_DIR}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
                "-DMAPS=${maps}" "-DLINKED=${linked}" "-DTOOLS=${arg_TOOLS}"
                "-DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}"
                -P "${script}"
        COMMENT "Archive ${arg_NAME}.${arg_FORMAT}, its record and sum"
        VERBATIM
    )
    add_dependencies(archive third-party-notices ${arg_PROGRAMS})
  endfunction()
  return()
endif()

# --- The work, in script mode. ---
cmake_minimum_required(VERSION 3.25)

function(fail)
  list(JOIN ARGV "" why)
  message(FATAL_ERROR "${why}")
endfunction()

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGV " " command)
    fail("${command}: ${status}")
  endif()
endfunction()

function(need var tool package)
  find_program(${var} NAMES ${tool} NO_CACHE)
  if(NOT ${var})
    fail("The archive needs ${tool}: apt-get install ${package}")
  endif()
  set(${var} "${${var}}" PARENT_SCOPE)
endfunction()

# linked_files(<var> <map>...): the files whose code went into the
# programs, read from their linkers' maps (lld's or GNU ld's, -Map): every
# object file named, and every archive a member was taken from, whatever
# the form of its path; a relative one is the build tree's, where the
# linkers ran.  Only the programs' own object files are left out.  Paths
# are absolute and free of .. and links.
function(linked_files var)
  set(files "")
  foreach(map IN LISTS ARGN)
    if(NOT EXISTS "${map}")
      fail("${map} is missing: the programs' link left no map")
    endif()
    file(STRINGS "${map}" lines REGEX "\\.(o|obj|a)[(: ]|\\.(o|obj)$")
    foreach(line IN LISTS lines)
      # An archive with the member taken from it, or an object file
      # standing alone; not the linker script's patterns, such as
      # *crtbegin.o(.ctors).
      string(REGEX MATCHALL "(^|[ \t])[^ \t:()*?]+\\.(a\\(|(obj|o)([: ]|$))" found "${line}")
      foreach(file IN LISTS found)
        string(STRIP "${file}" file)
        string(REGEX REPLACE "[(: ]$" "" file "${file}")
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

# loads(<var> <file>...): the shared libraries that the files, where they
# are programs, load of themselves; not what this run preloads (faketime,
# when a reproducibility check varies the time).
function(loads var)
  set(result "")
  foreach(file IN LISTS ARGN)
    execute_process(COMMAND env -u LD_PRELOAD ldd "${file}"
        OUTPUT_VARIABLE found ERROR_QUIET RESULT_VARIABLE status)
    if(status EQUAL 0)
      string(REGEX MATCHALL "=> /[^ ]+" found "${found}")
      list(TRANSFORM found REPLACE "^=> " "")
      list(APPEND result ${found})
    endif()
  endforeach()
  set(${var} "${result}" PARENT_SCOPE)
endfunction()

# toolchain_sums(<var>): a line `<SHA-256>  <file>` for each of TOOLS and
# the shared libraries that they load.
function(toolchain_sums var)
  loads(shared ${TOOLS})
  set(files "")
  foreach(file IN LISTS TOOLS shared)
    get_filename_component(file "${file}" REALPATH)
    list(APPEND files "${file}")
  endforeach()
  list(REMOVE_DUPLICATES files)
  list(SORT files)
  set(sums "")
  foreach(file IN LISTS files)
    file(SHA256 "${file}" sum)
    string(APPEND sums "${sum}  ${file}\n")
  endforeach()
  set(${var} "${sums}" PARENT_SCOPE)
endfunction()

if(STEP STREQUAL "hashes")
  toolchain_sums(sums)
  file(WRITE "${OUTPUT}" "${sums}")
  return()
endif()

# owners(<var> <path>...): sets <var> to the owning package of each path,
# in order, as dpkg names it (musl-dev, or musl-dev:arm64 where packages of
# several architectures are installed).  A path that no package owns fails.
function(owners var)
  # dpkg knows a file by the path its package ships; on a merged /usr that
  # may be /bin/tar for /usr/bin/tar, or /usr/lib/... for /lib/....
  set(asked "")
  foreach(path IN LISTS ARGN)
    string(REGEX REPLACE "^/usr/(bin|sbin|lib[^/]*)/" "/\\1/" short "${path}")
    string(REGEX REPLACE "^/(bin|sbin|lib[^/]*)/" "/usr/\\1/" long "${path}")
    list(APPEND asked "${path}" "${short}" "${long}")
  endforeach()
  list(REMOVE_DUPLICATES asked)
  execute_process(COMMAND dpkg-query -S ${asked} OUTPUT_VARIABLE answers ERROR_QUIET)
  string(REPLACE "\n" ";" answers "${answers}")
  list(FILTER answers EXCLUDE REGEX "^diversion ")
  set(result "")
  foreach(path IN LISTS ARGN)
    string(REGEX REPLACE "^/usr/(bin|sbin|lib[^/]*)/" "/\\1/" short "${path}")
    string(REGEX REPLACE "^/(bin|sbin|lib[^/]*)/" "/usr/\\1/" long "${path}")
    set(owner "")
    foreach(answer IN LISTS answers)
      if(answer MATCHES "^([^ ,]+)(, [^:]+)?: (/.*)$")
        if(CMAKE_MATCH_3 STREQUAL path OR CMAKE_MATCH_3 STREQUAL short OR CMAKE_MATCH_3 STREQUAL long)
          set(owner "${CMAKE_MATCH_1}")
          break()
        endif()
      endif()
    endforeach()
    if(NOT owner)
      fail("${path} shaped the programs or the archive, but no Debian package has it")
    endif()
    list(APPEND result "${owner}")
  endforeach()
  set(${var} "${result}" PARENT_SCOPE)
endfunction()

if(STEP STREQUAL "notices")
  # Each linked file's notice, by the Debian package that owns it.  The
  # programs relink when one of TOOLS changes: a linked file outside them
  # could change under the programs unnoticed.  A failure leaves no notices.
  file(REMOVE "${OUTPUT}")
  linked_files(linked ${MAPS})
  owners(packages ${linked})
  numtables_notice_table("${NOTICES}")
  set(texts "")
  foreach(file package IN ZIP_LISTS linked packages)
    string(REGEX REPLACE ":.*" "" package "${package}")
    set(text "${notice_${package}}")
    if(NOT text)
      fail("${file}, which the programs link, is Debian's ${package}, which has no notice in "
          "${NOTICES}/packages.txt: add its copyright holders and licence there")
    endif()
    list(APPEND texts "${text}")
  endforeach()
  set(tools "")
  foreach(file IN LISTS TOOLS)
    get_filename_component(file "${file}" REALPATH)
    list(APPEND tools "${file}")
  endforeach()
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
  return()
endif()

# check_members(<archive>): every member is a regular file or a folder.
function(check_members archive)
  if(archive MATCHES "\\.tar\\.gz$")
    need(tar tar tar)
    execute_process(COMMAND "${tar}" -tvzf "${archive}" OUTPUT_VARIABLE listing RESULT_VARIABLE status)
    set(entry "^([-dlhcbps])[^ ]* +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +(.*)$")
  else()
    need(zipinfo zipinfo unzip)
    execute_process(COMMAND "${zipinfo}" "${archive}" OUTPUT_VARIABLE listing RESULT_VARIABLE status)
    set(entry "^([-dlhcbps?])[rwxsStT-]+ .* [0-9][0-9]:[0-9][0-9] (.*)$")
  endif()
  if(NOT status EQUAL 0)
    fail("${archive}: its members can't be listed: ${status}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" listing "${listing}")
  set(count 0)
  foreach(line IN LISTS listing)
    if(line STREQUAL "")
      continue()
    elseif(line MATCHES "${entry}")
      math(EXPR count "${count} + 1")
      set(type "${CMAKE_MATCH_1}")
      string(REGEX REPLACE " (->|link to) .*$" "" member "${CMAKE_MATCH_2}")
      if(NOT type MATCHES "[-d]")
        fail("${archive}: the member ${member} is not a regular file or a folder ('${type}')")
      endif()
    elseif(archive MATCHES "\\.tar\\.gz$" OR NOT line MATCHES "^(Archive: |Zip file size: |[0-9]+ files?, )")
      fail("${archive}: a member can't be read: ${line}")
    endif()
  endforeach()
  if(count EQUAL 0)
    fail("${archive} has no members")
  endif()
endfunction()

if(STEP STREQUAL "members")
  check_members("${ARCHIVE}")
  return()
endif()

if(NOT STEP STREQUAL "archive")
  fail("STEP is '${STEP}': notices, archive or members")
endif()

set(file_name "${NAME}.${FORMAT}")
set(archive "${BINARY_DIR}/${file_name}")
set(record "${BINARY_DIR}/${NAME}.buildinfo")
set(sums "${archive}.sha256")
set(work "${BINARY_DIR}/archive-work")
# What is left of an earlier build goes first: a step that fails leaves no
# archive, record or sums behind.
file(REMOVE "${archive}" "${record}" "${sums}")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
# The install is staged outside the build tree, where a file system that
# caches what it reports (FUSE, as reproducibility checks use) can't make
# tar see a folder change as it reads it.
execute_process(COMMAND mktemp -d -t numtables-stage.XXXXXXXX
    OUTPUT_VARIABLE stage OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mktemp -d: ${status}")
endif()
function(fail)
  list(JOIN ARGV "" why)
  file(REMOVE_RECURSE "${stage}")
  file(REMOVE "${archive}" "${record}" "${sums}")
  message(FATAL_ERROR "${why}\nNo archive, record or sum is left of this build.")
endfunction()

# The programs are those of the toolchain installed now, or none: Ninja
# compares times, and dpkg gives a file its package's time, which may be
# older than the programs.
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

# The install, staged as it is for everyone: no symlinks for the files
# (CMAKE_INSTALL_MODE) and no second prefix (DESTDIR) from the environment.
# GNU strip stamps a Windows program with SOURCE_DATE_EPOCH, and with the
# time of the strip where that is unset.
set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
# The archivers and the strip in the C locale and UTC: they read no locale
# or time zone files.
set(ENV{LC_ALL} C)
set(ENV{TZ} UTC0)
unset(ENV{CMAKE_INSTALL_MODE})
unset(ENV{DESTDIR})
execute_process(
    COMMAND "${CMAKE_COMMAND}" --install "${BINARY_DIR}" --prefix "${stage}/${NAME}" --strip
    OUTPUT_VARIABLE installed ERROR_VARIABLE installed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  fail("${installed}cmake --install --strip: ${status}")
endif()

set(tools "")
if(FORMAT STREQUAL "tar.gz")
  need(tar tar tar)
  need(gzip gzip gzip)
  run("${tar}" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner
      --mode=u=rwX,go=rX "--mtime=@${EPOCH}" -C "${stage}" -cf "${work}/archive.tar" "${NAME}")
  run("${gzip}" -9n "${work}/archive.tar")
  list(APPEND tools "${tar}" "${gzip}")
elseif(FORMAT STREQUAL "zip")
  need(zip zip zip)
  need(strip_nondeterminism strip-nondeterminism strip-nondeterminism)
  need(perl perl perl)
  # -y stores a symlink as one, for the member check to see; -X leaves out
  # the owners and local times, and strip-nondeterminism sorts the members
  # and sets every time to EPOCH.
  execute_process(COMMAND "${zip}" -q -r -X -y "${work}/archive.zip" "${NAME}"
      WORKING_DIRECTORY "${stage}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("zip: ${status}")
  endif()
  run("${strip_nondeterminism}" --type zip --timestamp "${EPOCH}" "${work}/archive.zip")
  # A Perl program: the modules that did the work count, with Perl.
  execute_process(
      COMMAND "${perl}" -MFile::StripNondeterminism::handlers::zip -e "print join(qq(;), values %INC)"
      OUTPUT_VARIABLE modules RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("Perl can't load strip-nondeterminism's zip handler: ${status}")
  endif()
  # It writes the times in UTC, by tzdata's zone file.
  list(APPEND tools "${zip}" "${strip_nondeterminism}" "${perl}" ${modules} /usr/share/zoneinfo/UTC)
else()
  fail("FORMAT is '${FORMAT}': tar.gz or zip")
endif()
check_members("${work}/archive.${FORMAT}")

# The record: every file that shaped the bytes, traced to its package.
#   the compiler, linker and strip (TOOLS), CMake, Ninja and the archivers,
#   with the shared libraries that each loads;
#   the headers that the sources read, from Ninja's dependency log (the
#   presets' generator; other generators keep none, and their records
#   leave the headers out);
#   the files whose code was linked, as the notices listed them.
file(STRINGS "${LINKED}" linked)
set(headers "")
if(MAKE_PROGRAM MATCHES "ninja")
  execute_process(COMMAND "${MAKE_PROGRAM}" -C "${BINARY_DIR}" -t deps
      OUTPUT_VARIABLE deps RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("ninja -t deps: ${status}")
  endif()
  string(REGEX MATCHALL "\n    /[^\n]+" headers "${deps}")
  list(TRANSFORM headers STRIP)
endif()
# clang's driver reads the system's release files to find its distribution.
list(APPEND tools ${TOOLS} "${CMAKE_COMMAND}" "${MAKE_PROGRAM}" /etc/os-release /etc/debian_version)
loads(shared ${tools})
# A file's package, and, where the file is a link, the package of what it
# names: /usr/bin/clang++ is clang's, the compiler it leads to clang-14's.
set(paths "")
foreach(path IN LISTS tools headers linked shared)
  string(FIND "${path}" "${SOURCE_DIR}/" in_source)
  string(FIND "${path}" "${BINARY_DIR}/" in_build)
  if(path AND NOT in_source EQUAL 0 AND NOT in_build EQUAL 0)
    get_filename_component(real "${path}" REALPATH)
    if(IS_SYMLINK "${path}")
      list(APPEND paths "${path}")
    endif()
    list(APPEND paths "${real}")
  endif()
endforeach()
list(REMOVE_DUPLICATES paths)
owners(packages ${paths})
list(REMOVE_DUPLICATES packages)
execute_process(COMMAND dpkg --print-architecture
    OUTPUT_VARIABLE build_arch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  fail("dpkg --print-architecture: ${status}")
endif()
# As Debian's own records name them: an architecture qualifier only for a
# package of another architecture than the build's.
execute_process(
    COMMAND dpkg-query -W -f "\${Package} \${Architecture} \${Version}\n" ${packages}
    OUTPUT_VARIABLE versions RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  fail("dpkg-query -W ${packages}: ${status}")
endif()
string(STRIP "${versions}" versions)
string(REPLACE "\n" ";" versions "${versions}")
set(depends "")
foreach(line IN LISTS versions)
  string(REPLACE " " ";" fields "${line}")
  list(GET fields 0 package)
  list(GET fields 1 arch)
  list(GET fields 2 version)
  if(NOT arch STREQUAL build_arch AND NOT arch STREQUAL "all")
    string(APPEND package ":${arch}")
  endif()
  list(APPEND depends "${package} (= ${version})")
endforeach()
list(REMOVE_DUPLICATES depends)
list(SORT depends)
list(JOIN depends ",\n " depends)

# Debian's architecture of the programs, where Debian has one: none names
# Windows.
set(architecture "")
if(ARCHITECTURE)
  set(architecture "Architecture: ${ARCHITECTURE}\n")
endif()
set(packed "${work}/archive.${FORMAT}")
file(SIZE "${packed}" size)
set(checksums "")
foreach(algorithm IN ITEMS MD5 SHA1 SHA256)
  file(${algorithm} "${packed}" hash)
  string(REPLACE "MD5" "Md5" field "${algorithm}")
  string(REPLACE "SHA" "Sha" field "${field}")
  string(APPEND checksums "Checksums-${field}:\n ${hash} ${size} ${file_name}\n")
endforeach()
file(WRITE "${work}/record" "Format: 1.0
Source: ${SOURCE}
${architecture}Version: ${VERSION}
${checksums}Build-Architecture: ${build_arch}
Installed-Build-Depends:
 ${depends}
Environment:
 SOURCE_DATE_EPOCH=\"${EPOCH}\"
")
file(SHA256 "${packed}" sha256)
file(WRITE "${work}/sums" "${sha256}  ${file_name}\n")

# Only now do the three take their names, each mode 644 whatever the umask.
foreach(pair IN ITEMS "archive.${FORMAT}|${archive}" "record|${record}" "sums|${sums}")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  file(CHMOD "${work}/${from}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(RENAME "${work}/${from}" "${to}")
endforeach()
file(REMOVE_RECURSE "${work}" "${stage}")
message(STATUS "${file_name}: ${sha256}")
