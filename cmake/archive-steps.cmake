# The steps of numtables_archive(), one a run: `cmake -DSTEP=<step> -D<input>=...
# -P cmake/archive-steps.cmake`.
#   notices  OUTPUT, THIRD-PARTY-NOTICES: the notice (NOTICES/packages.txt)
#            of the package of each file that the linkers' MAPS name, listed
#            in LINKED; one of no package or without a notice fails it.
#   flags    the commands with which the build tree BINARY_DIR compiled
#            (compile_commands.json) and linked (link-maps/<program>.link,
#            which the link writes) the PROGRAMS, one argument a line, the
#            trees' paths as <source> and <build>, against DECLARED, the
#            preset's declaration; with WRITE=ON, written there instead.
#   archive  <NAME>.<FORMAT>, packed the same everywhere, once the flags
#            match their declaration; <NAME>.buildinfo, its record in
#            Debian's form: its source, version, programs (Binary), sums, the
#            flags (Build-Flags), and as Installed-Build-Depends what
#            dpkg-genbuildinfo would name: the installed closure of the
#            platform's PACKAGES, cmake, ninja-build, build-essential and the
#            Essential packages; <NAME>.<FORMAT>.sha256.  The build removes
#            the three before it compiles, and a failed step leaves none of
#            them.  The programs depend on dpkg's database (NumtablesProgram),
#            so that after an upgrade this target rebuilds them with the
#            tools its record names.
#   members  fails unless each member of ARCHIVE is a regular file or folder.
# The checkers of .ci/ (through .ci/common.py) use the two lookups here
# rather than their own, for the archive step runs where python3 may not be
# installed:
#   owners   OUTPUT: "PACKAGE PATH" for each path of the file INPUT (one a
#            line), PACKAGE - for a path of no package.
#   linked   OUTPUT: the files that the maps MAPS of the build tree
#            BINARY_DIR name, less the PROGRAMS' own object files.
cmake_minimum_required(VERSION 3.25)

function(fail)
  list(JOIN ARGV "" why)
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
  # Both sides as real paths: a tree reached through a link names its
  # objects by the link.
  get_filename_component(binary_dir "${BINARY_DIR}" REALPATH)
  list(JOIN PROGRAMS "|" own)
  list(FILTER files EXCLUDE REGEX "^${binary_dir}/CMakeFiles/(${own})\\.dir/")
  list(SORT files)
  set(${var} "${files}" PARENT_SCOPE)
endfunction()

# owners(<var> <path>...): the package of each path, as dpkg names it
# (musl-dev, or musl-dev:arm64 where several architectures are installed),
# - for a path of no package.  dpkg may know /usr/bin/tar as /bin/tar, /lib/x
# as /usr/lib/x: it is asked both forms, and they are compared in the /usr
# one.  A path that dpkg does not know through a linked folder
# (/usr/share/perl/5.36/, a link to 5.36.0/) is asked again as its real
# path; a link that dpkg knows is its own package's (clang's clang++).
# This is the tree's one lookup of a file's package.
function(owners var)
  set(merged "^/(bin|sbin|lib[^/]*)/")
  set(reals "")
  foreach(path IN LISTS ARGN)
    get_filename_component(real "${path}" REALPATH)
    list(APPEND reals "${real}")
  endforeach()
  set(keys ${ARGN})
  set(real_keys ${reals})
  list(TRANSFORM keys REPLACE "${merged}" "/usr/\\1/")
  list(TRANSFORM real_keys REPLACE "${merged}" "/usr/\\1/")
  set(asked ${keys} ${real_keys})
  list(REMOVE_DUPLICATES asked)
  set(shorts ${asked})
  list(TRANSFORM shorts REPLACE "^/usr/(bin|sbin|lib[^/]*)/" "/\\1/")
  execute_process(COMMAND dpkg-query -S ${asked} ${shorts} OUTPUT_VARIABLE answers ERROR_QUIET)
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
  foreach(key real_key IN ZIP_LISTS keys real_keys)
    list(FIND answered "${key}" index)
    if(index EQUAL -1)
      list(FIND answered "${real_key}" index)
    endif()
    if(index EQUAL -1)
      list(APPEND result -)
    else()
      list(GET answered_packages ${index} owner)
      list(APPEND result "${owner}")
    endif()
  endforeach()
  set(${var} "${result}" PARENT_SCOPE)
endfunction()

# owned(<var> <path>...): as owners(), but a path of no package fails the
# step, saying whether the file exists.
function(owned var)
  owners(packages ${ARGN})
  foreach(path package IN ZIP_LISTS ARGN packages)
    if(package STREQUAL "-" AND NOT EXISTS "${path}")
      fail("${path} went into the programs, but does not exist")
    elseif(package STREQUAL "-")
      fail("${path} went into the programs, but no Debian package has it: "
           "install it from a package, or build with tools that Debian packages")
    endif()
  endforeach()
  set(${var} "${packages}" PARENT_SCOPE)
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
  owned(packages ${linked})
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
  list(REMOVE_DUPLICATES texts)
  list(SORT texts)
  set(content
      "The programs in this package are linked statically: they contain code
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

# effective_flags(<var> <build dir> <source dir> <program>...): each command
# that compiled or linked the programs, a line naming it and then its
# arguments, each on a line of its own after two spaces; the build and
# source trees' paths, as given and as real paths, are <build> and <source>.
function(effective_flags var build_dir source_dir)
  set(database "${build_dir}/compile_commands.json")
  if(NOT EXISTS "${database}")
    fail("${database} is missing: configure with CMAKE_EXPORT_COMPILE_COMMANDS=ON, as the "
         "presets do")
  endif()
  file(READ "${database}" json)
  string(JSON count LENGTH "${json}")
  set(commands "")
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON file GET "${json}" ${index} file)
    string(JSON command GET "${json}" ${index} command)
    separate_arguments(arguments UNIX_COMMAND "${command}")
    list(JOIN arguments "\n  " arguments)
    list(APPEND commands "compile ${file}\n  ${arguments}\n")
  endforeach()
  list(SORT commands)
  foreach(program IN LISTS ARGN)
    set(launched "${build_dir}/link-maps/${program}.link")
    if(NOT EXISTS "${launched}")
      fail("${launched} is missing: the link of ${program} left no command line")
    endif()
    file(STRINGS "${launched}" arguments)
    list(JOIN arguments "\n  " arguments)
    list(APPEND commands "link ${program}\n  ${arguments}\n")
  endforeach()
  list(JOIN commands "" text)
  foreach(tree IN ITEMS build source)
    get_filename_component(real "${${tree}_dir}" REALPATH)
    string(REPLACE "${${tree}_dir}" "<${tree}>" text "${text}")
    string(REPLACE "${real}" "<${tree}>" text "${text}")
  endforeach()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# checked_flags(<var> <declared> <binary dir> <source dir> <preset> <write>
# <program>...): the effective flags, which must be those of the file
# <declared>, or with <write> true are written there.  No tuning for the
# builder's own processor, declared or not.
function(checked_flags var declared binary_dir source_dir preset write)
  effective_flags(flags "${binary_dir}" "${source_dir}" ${ARGN})
  string(REGEX MATCHALL "\n  -m(arch|tune|cpu)=native" native "${flags}")
  if(native)
    list(TRANSFORM native STRIP)
    list(REMOVE_DUPLICATES native)
    list(JOIN native " " native)
    fail("The programs are compiled for this builder's processor (${native}), but the archive "
         "runs on any processor of its platform: drop the flag (CMakePresets.json, CXXFLAGS)")
  endif()
  set(update "cmake --build --preset ${preset} --target declare-flags")
  set(declaration
      "# The commands with which the ${preset} preset compiles and links the programs,
# each as the build runs it, one argument a line, the trees' paths as <source>
# and <build>.  The archive step (cmake/archive-steps.cmake) refuses a build
# that ran others, and writes these into its record (Build-Flags), which
# .ci/buildinfo.py compares with this file.  After a deliberate change:
# ${update}, and review the difference.
${flags}")
  if(write)
    file(WRITE "${declared}" "${declaration}")
    message(STATUS "${declared}: written")
  elseif(NOT EXISTS "${declared}")
    fail("${declared} is missing: the flags of the ${preset} preset are not declared (${update})")
  else()
    file(READ "${declared}" text)
    if(NOT text STREQUAL declaration)
      set(effective "${binary_dir}/flags.txt")
      file(WRITE "${effective}" "${declaration}")
      execute_process(COMMAND diff -u "${declared}" "${effective}")
      fail("The build ran other flags than ${declared} declares (the difference is above: from "
           "the environment, CXXFLAGS, LDFLAGS or RCFLAGS, or from a preset?).  Configure from "
           "clean, or, for a deliberate change, ${update}")
    endif()
  endif()
  set(${var} "${flags}" PARENT_SCOPE)
endfunction()

function(step_flags)
  checked_flags(flags "${DECLARED}" "${BINARY_DIR}" "${SOURCE_DIR}" "${PRESET}" "${WRITE}"
                ${PROGRAMS})
endfunction()

# installed_closure(<var> <build arch> <package>...): "NAME (= VERSION)" of
# each installed package among the given ones, the Essential ones and what
# they depend on (Depends, Pre-Depends), as dpkg-genbuildinfo finds them:
# every installed alternative, every installed provider of a virtual package,
# and a foreign package's dependencies of its architecture only.  NAME has its
# architecture only where it is not the build's or all.
function(installed_closure var build_arch)
  set(format "\${Package}\t\${Architecture}\t\${Version}\t\${Essential}\t\${Pre-Depends}, "
             "\${Depends}\t\${Provides}\t\${db:Status-Abbrev}\n")
  list(JOIN format "" format)
  read(database dpkg-query -W -f "${format}")
  string(REPLACE ";" "," database "${database}")
  string(REPLACE "\n" ";" database "${database}")
  set(queue "")
  foreach(line IN LISTS database)
    # Unpacked or configured: its files are there.
    if(NOT line MATCHES "^([^\t]+)\t([^\t]+)\t([^\t]+)\t([^\t]*)\t([^\t]*)\t([^\t]*)\t.[iUFWt]")
      continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(arch "${CMAKE_MATCH_2}")
    set(version_${name}/${arch} "${CMAKE_MATCH_3}")
    set(essential "${CMAKE_MATCH_4}")
    set(depends "${CMAKE_MATCH_5}")
    set(provides "${CMAKE_MATCH_6}")
    if(essential STREQUAL "yes")
      list(APPEND queue "${name}")
    endif()
    string(REGEX REPLACE "\\([^)]*\\)| " "" depends "${depends}")
    string(REGEX REPLACE "[,|]+" ";" depends_${name}/${arch} "${depends}")
    list(APPEND arches_${name} ${arch})
    string(REGEX REPLACE "\\([^)]*\\)| " "" provides "${provides}")
    string(REPLACE "," ";" provides "${provides}")
    foreach(virtual IN LISTS provides)
      list(APPEND providers_${virtual} "${name}:${arch}")
    endforeach()
  endforeach()
  if(NOT queue)
    fail("dpkg-query lists no installed Essential package")
  endif()
  list(APPEND queue ${ARGN})
  set(found "")
  while(queue)
    list(POP_FRONT queue wanted)
    if(seen_${wanted})
      continue()
    endif()
    set(seen_${wanted} TRUE)
    # name:arch: that architecture's only (any, all, native: whichever);
    # name: the build's first.
    string(REGEX MATCH "^[^:]+" name "${wanted}")
    set(order ${build_arch} all ${arches_${name}})
    if(wanted MATCHES ":(.+)$")
      set(qualifier "${CMAKE_MATCH_1}")
      if(NOT qualifier MATCHES "^(any|all|native)$")
        set(order ${qualifier})
      endif()
    endif()
    set(arch "")
    foreach(candidate IN LISTS order)
      if(DEFINED version_${name}/${candidate})
        set(arch ${candidate})
        break()
      endif()
    endforeach()
    if(arch)
      set(depends ${depends_${name}/${arch}})
      list(FILTER depends EXCLUDE REGEX "^$")
      if(NOT arch MATCHES "^(${build_arch}|all)$")
        list(TRANSFORM depends REPLACE ":any$" "")
        list(TRANSFORM depends REPLACE "^([^:]+)$" "\\1:${arch}")
      endif()
      list(APPEND queue ${depends})
      # Sorted by name, then architecture, as dpkg sorts them.
      set(shown "${name} :${arch}")
      string(REGEX REPLACE " :(${build_arch}|all)$" "" shown "${shown}")
      list(APPEND found "${shown} (= ${version_${name}/${arch}})")
    else()
      list(APPEND queue ${providers_${name}})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES found)
  list(SORT found)
  list(TRANSFORM found REPLACE "^([^ ]+) :" "\\1:")
  set(${var} "${found}" PARENT_SCOPE)
endfunction()

function(release_epoch var epoch)
  if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  elseif(DEFINED ENV{SOURCE_DATE_EPOCH} OR NOT epoch MATCHES "^[0-9]+$")
    fail("SOURCE_DATE_EPOCH is '$ENV{SOURCE_DATE_EPOCH}' and the release date '${epoch}': "
         "neither is a number of seconds")
  endif()
  set(${var} "${epoch}" PARENT_SCOPE)
endfunction()

# pack(<archive> <format> <stage> <top> <epoch>): the folder <stage>/<top>
# packed, the same everywhere, then its members checked.
function(pack archive format stage top epoch)
  if(format STREQUAL "tar.gz")
    need(tar gzip)
    string(REGEX REPLACE "\\.gz$" "" tarball "${archive}")
    run("${tar}" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX
        "--mtime=@${epoch}" -C "${stage}" -cf "${tarball}" "${top}")
    run("${gzip}" -9n "${tarball}")
  elseif(format STREQUAL "zip")
    need(zip strip-nondeterminism)
    # -y keeps a link a link, for the member check to see; -X leaves out
    # owners and local times.  strip-nondeterminism sorts the members and
    # sets their times, in UTC0.
    run("${CMAKE_COMMAND}" -E chdir "${stage}" "${zip}" -q -r -X -y "${archive}" "${top}")
    run("${strip-nondeterminism}" --type zip --timestamp "${epoch}" "${archive}")
  else()
    fail("FORMAT is '${format}': tar.gz or zip")
  endif()
  check_members("${archive}")
endfunction()

# buildinfo(<var> <archive> <source> <version> <programs> <architecture>
# <flags> <epoch> <package>...): the record of the archive, in Debian's form.
function(buildinfo var archive source version programs architecture flags epoch)
  read(build_arch dpkg --print-architecture)
  installed_closure(depends ${build_arch} ${ARGN})
  list(JOIN depends ",\n " depends)
  # Debian's architecture of the programs, where it has one (- for none:
  # Windows).
  set(arch_field "")
  if(NOT architecture STREQUAL "-")
    set(arch_field "Architecture: ${architecture}\n")
  endif()
  list(JOIN programs " " binary)
  get_filename_component(file_name "${archive}" NAME)
  file(SIZE "${archive}" size)
  set(checksums "")
  foreach(field IN ITEMS Md5 Sha1 Sha256)
    string(TOUPPER "${field}" algorithm)
    file(${algorithm} "${archive}" sum)
    string(APPEND checksums "Checksums-${field}:\n ${sum} ${size} ${file_name}\n")
  endforeach()
  string(REGEX REPLACE "\n$" "" flags "${flags}")
  string(REPLACE "\n" "\n " flags "${flags}")
  set(${var}
      "Format: 1.0
Source: ${source}
Binary: ${binary}
${arch_field}Version: ${version}
${checksums}Build-Architecture: ${build_arch}
Build-Flags:
 ${flags}
Installed-Build-Depends:
 ${depends}
Environment:
 SOURCE_DATE_EPOCH=\"${epoch}\"
"
      PARENT_SCOPE)
endfunction()

# step_archive: in a scratch folder of its own outside the build tree, where a
# caching file system (FUSE, in reproducibility checks) could make tar see a
# folder change as it reads; step_pack does the work, and the scratch goes
# whatever its end.
function(step_archive)
  set(made "${BINARY_DIR}/${NAME}.${FORMAT}" "${BINARY_DIR}/${NAME}.buildinfo"
           "${BINARY_DIR}/${NAME}.${FORMAT}.sha256")
  file(REMOVE ${made})
  read(scratch mktemp -d -t numtables-archive.XXXXXXXX)
  set(inputs "")
  math(EXPR last "${CMAKE_ARGC} - 1")
  foreach(index RANGE 1 ${last})
    if(CMAKE_ARGV${index} MATCHES "^-D" AND NOT CMAKE_ARGV${index} MATCHES "^-DSTEP=")
      string(REPLACE ";" "\\;" input "${CMAKE_ARGV${index}}")
      list(APPEND inputs "${input}")
    endif()
  endforeach()
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSTEP=pack "-DSCRATCH=${scratch}" ${inputs} -P
                          "${CMAKE_CURRENT_LIST_FILE}" RESULT_VARIABLE status)
  file(REMOVE_RECURSE "${scratch}")
  if(NOT status EQUAL 0)
    file(REMOVE ${made})
    fail("No archive, record or sum is left of this build.")
  endif()
endfunction()

function(step_pack)
  set(file_name "${NAME}.${FORMAT}")
  set(stage "${SCRATCH}/stage")
  set(packed "${SCRATCH}/${file_name}")
  checked_flags(flags "${DECLARED}" "${BINARY_DIR}" "${SOURCE_DIR}" "${PRESET}" OFF ${PROGRAMS})
  release_epoch(epoch "${EPOCH}")
  # The install as it is for everyone: no links for files, no second
  # prefix.  GNU strip stamps a Windows program with SOURCE_DATE_EPOCH (else
  # the time); in C and UTC0 the tools read no locale or time zone files
  # (UTC0, a POSIX rule, names no file of tzdata, which a bare Debian lacks).
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  set(ENV{LC_ALL} C)
  set(ENV{TZ} UTC0)
  # strip-nondeterminism sets TZ=UTC itself, which glibc reads from
  # TZDIR/UTC, tzdata's, when the file is there, and takes as UTC when it is
  # not: pointed at no folder, it reads no file, with or without tzdata.
  set(ENV{TZDIR} "${SCRATCH}/no-time-zones")
  unset(ENV{CMAKE_INSTALL_MODE})
  unset(ENV{DESTDIR})
  run("${CMAKE_COMMAND}" --install "${BINARY_DIR}" --prefix "${stage}/${NAME}" --strip)
  pack("${packed}" "${FORMAT}" "${stage}" "${NAME}" "${epoch}")
  buildinfo(record "${packed}" "${SOURCE}" "${VERSION}" "${PROGRAMS}" "${ARCHITECTURE}" "${flags}"
            "${epoch}" ${PACKAGES})
  file(WRITE "${SCRATCH}/${NAME}.buildinfo" "${record}")
  file(SHA256 "${packed}" sum)
  file(WRITE "${packed}.sha256" "${sum}  ${file_name}\n")
  # Only now do the three take their names, each mode 644 whatever the umask:
  # copied beside their place, then renamed.
  foreach(file IN ITEMS "${file_name}" "${NAME}.buildinfo" "${file_name}.sha256")
    file(CHMOD "${SCRATCH}/${file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(COPY_FILE "${SCRATCH}/${file}" "${BINARY_DIR}/${file}.new")
    file(RENAME "${BINARY_DIR}/${file}.new" "${BINARY_DIR}/${file}")
  endforeach()
  message(STATUS "${file_name}: ${sum}")
endfunction()

if(STEP STREQUAL "members")
  check_members("${ARCHIVE}")
elseif(STEP STREQUAL "owners")
  file(STRINGS "${INPUT}" paths)
  owners(packages ${paths})
  set(lines "")
  foreach(path package IN ZIP_LISTS paths packages)
    string(APPEND lines "${package} ${path}\n")
  endforeach()
  file(WRITE "${OUTPUT}" "${lines}")
elseif(STEP STREQUAL "linked")
  linked_files(linked ${MAPS})
  list(JOIN linked "\n" lines)
  file(WRITE "${OUTPUT}" "${lines}\n")
elseif(STEP MATCHES "^(notices|flags|archive|pack)$")
  cmake_language(CALL step_${STEP})
else()
  fail("STEP is '${STEP}': notices, flags, archive, members, owners or linked")
endif()
