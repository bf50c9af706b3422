#!/bin/sh
# The archive step's work (cmake/NumtablesArchive.cmake runs it), one job a
# call, each with Debian's own tools:
#   linked USED MAP TOOL...
#       right after a program's link: USED gets a line for each file that
#       the link map MAP names, but the build's own objects, and for each
#       TOOL that made the program: "KIND<tab>PACKAGE (= VERSION)<tab>PATH",
#       KIND linked or tool, PACKAGE and VERSION as dpkg knows them at that
#       moment (- for a file of no package).
#   notices OUTPUT NOTICES MAPPED USED...
#       THIRD-PARTY-NOTICES: the notice (NOTICES/packages.txt) of the
#       package of each linked file of the USED lists; MAPPED gets a line
#       "PACKAGE NOTICE" for each.  A file of no package or without a
#       notice is named in MAPPED's .unmet beside it, which pack refuses.
#   pack USED...
#       the archive, its sum and its record, from the build tree BUILD and
#       the environment's NAME, FORMAT, EPOCH, LIMIT, ARCHITECTURE (- for
#       none), SOURCE, VERSION, PROGRAMS, CMAKE and STRIP
#       (cmake/NumtablesArchive.cmake).
set -eu
export LC_ALL=C
tab=$(printf '\t')

fail() {
	echo "archive: $*" >&2
	exit 1
}

# package_of PATH: "PACKAGE (= VERSION)" of the file, "-" for none.  dpkg
# may know /usr/bin/tar as /bin/tar (merged /usr): both are asked.  A
# package of another architecture than the build's keeps its :ARCH, as
# Debian's records write it.
package_of() {
	for asked in "$1" "${1#/usr}"; do
		package=$(dpkg-query -S "$asked" 2>/dev/null | grep -v '^diversion by ' |
			sed -n '1s/[,:] .*//p') || :
		if [ -n "$package" ]; then
			version=$(dpkg-query -W -f '${Version}' "$package")
			echo "${package%:"$(dpkg --print-architecture)"} (= $version)"
			return
		fi
	done
	echo -
}

# used KIND PATH: its line of a USED list.
used() {
	printf '%s\t%s\t%s\n' "$1" "$(package_of "$2")" "$2"
}

# tools_used PATH...: a tool line for each, and for the file it links to.
tools_used() {
	for tool in "$@"; do
		used tool "$tool"
		real=$(readlink -f "$tool")
		[ "$real" = "$tool" ] || used tool "$real"
	done
}

linked() {
	out=$1 map=$2
	shift 2
	[ -f "$map" ] || fail "$map is missing: the link wrote no map"
	{
		# An archive a member came from, ARCHIVE(MEMBER), and an object
		# file, in lld's map (FILE:(SECTION)) and GNU ld's; not a linker
		# script's pattern (*crtbegin.o(.ctors)).  A relative path is the
		# build tree's, where the link ran; CMakeFiles/ holds its objects.
		grep -oE '(^|[[:space:]])[^[:space:]()*?:]+\.(a\(|o(bj)?([[:space:]:]|$))' "$map" |
			sed -E 's/^[[:space:]]+//; s/[(:[:space:]]$//' | grep -v '^CMakeFiles/' |
			while read -r file; do readlink -f "$file"; done | sort -u |
			while read -r file; do used linked "$file"; done
		tools_used "$@"
	} >"$out.new"
	mv "$out.new" "$out"
}

# notice_of PACKAGE NOTICES: the notice file of packages.txt's first row
# whose pattern (a shell pattern: libgcc-*-dev-arm64-cross) the package
# matches, without its :ARCH; nothing for none.
notice_of() {
	sed -n 's/^ *\([^#| ][^| ]*\) *| *\([^ ]*\) *$/\1 \2/p' "$2/packages.txt" |
		while read -r pattern notice; do
			# shellcheck disable=SC2254 # the row's pattern, as a pattern
			case ${1%%:*} in $pattern)
				echo "$notice"
				break
				;;
			esac
		done
}

notices() {
	out=$1 dir=$2 mapped=$3 unmet=${3%.txt}.unmet
	shift 3
	# A file without a notice is named in UNMET, which the archive step
	# refuses, not here: the build goes on to its tests, whose linkage case
	# says what a new library is there for (an allocation, say).
	: >"$unmet"
	grep -h "^linked$tab" "$@" | sort -u | while IFS=$tab read -r _ package path; do
		if [ "$package" = - ]; then
			echo "$path, which the programs link, is in no Debian package: link" \
				"only libraries that Debian packages, whose copyright files give" \
				"their notices" >>"$unmet"
			continue
		fi
		package=${package%% *}
		notice=$(notice_of "$package" "$dir")
		if [ -z "$notice" ]; then
			echo "$path, which the programs link, is Debian's $package, which has" \
				"no notice: add a row '${package%%:*} | NOTICE.txt' to" \
				"$dir/packages.txt and $dir/NOTICE.txt with every holder and" \
				"licence of /usr/share/doc/${package%%:*}/copyright" >>"$unmet"
			continue
		fi
		echo "$package $notice"
	done >"$mapped.all"
	[ ! -s "$unmet" ] || sed 's/^/archive: /; s/$/ (the archive step refuses until then)/' \
		"$unmet" >&2
	sort -u "$mapped.all" >"$mapped.new"
	rm "$mapped.all"
	{
		cat <<-EOF
			The programs in this package are linked statically: they contain code
			from the libraries below, whose notices follow as their licences ask.
			numtables itself is under the MIT licence, in LICENSE.
		EOF
		cut -d' ' -f2 "$mapped.new" | sort -u | while read -r notice; do
			printf '\n\n======== %s ========\n\n' "${notice%.txt}"
			cat "$dir/$notice"
		done
	} >"$out.new"
	mv "$mapped.new" "$mapped"
	mv "$out.new" "$out"
}

pack() {
	file=$NAME.$FORMAT work=${BUILD:?}/archive
	rm -rf "${BUILD:?}/$file" "$BUILD/$file.sha256" "$BUILD/$NAME.buildinfo" "$work"
	if [ -s "$BUILD/link-maps/notices.unmet" ]; then
		sed 's/^/archive: /' "$BUILD/link-maps/notices.unmet" >&2
		fail "THIRD-PARTY-NOTICES lacks a notice that the programs' code needs"
	fi
	mkdir -p "$work/stage"
	# The install as it is for everyone: no links for files, no second
	# prefix.  GNU strip stamps a Windows program with SOURCE_DATE_EPOCH (else
	# the time); in UTC0 the tools read no time zone file (UTC0, a POSIX rule,
	# names no file of tzdata, which a bare Debian lacks).
	env -u CMAKE_INSTALL_MODE -u DESTDIR SOURCE_DATE_EPOCH="$EPOCH" TZ=UTC0 \
		"$CMAKE" --install "$BUILD" --prefix "$work/stage/$NAME" --strip >/dev/null
	for program in "$work/stage/$NAME"/bin/*; do
		size=$(wc -c <"$program")
		[ "$size" -le "$LIMIT" ] || fail "bin/${program##*/} is $size bytes" \
			"stripped, over this platform's limit of $LIMIT (NUMTABLES_SIZE_LIMIT," \
			"in its toolchain file): its link map (link-maps/) shows what the" \
			"link added; take that out of the program"
	done
	# Each format's dates are debian/changelog's newest entry's time at its
	# resolution: tar's second, zip's two seconds (an odd second goes down).
	case $FORMAT in
	tar.gz)
		tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
			--mode=u=rwX,go=rX "--mtime=@$EPOCH" -C "$work/stage" \
			-cf "$work/$NAME.tar" "$NAME"
		gzip -9n "$work/$NAME.tar"
		packers="tar gzip"
		;;
	zip)
		# -y keeps a link a link; -X leaves out owners and local times.
		# strip-nondeterminism sorts the members and sets their times, in
		# UTC; glibc reads TZDIR/UTC when it is there, and with TZDIR
		# naming no folder takes UTC as it is, with or without tzdata.
		(cd "$work/stage" && zip -q -r -X -y "../$file" "$NAME")
		TZDIR=$work/no-time-zones strip-nondeterminism --type zip \
			--timestamp "$((EPOCH - EPOCH % 2))" "$work/$file" >/dev/null
		packers="zip strip-nondeterminism"
		;;
	*) fail "FORMAT is '$FORMAT': tar.gz or zip" ;;
	esac
	(cd "$work" && sha256sum "$file" >"$file.sha256")

	# The record, in the form of Debian's .buildinfo files: the packages of
	# the tools and files that made the programs, as their links listed
	# them, and of the tools that made the archive.
	for tool in $packers sha256sum; do
		tools_used "$(command -v "$tool")"
	done >"$work/packed"
	tools_used "$CMAKE" "$STRIP" >>"$work/packed"
	cut -f2,3 "$@" "$work/packed" | sort -u | while IFS=$tab read -r package path; do
		[ "$package" != - ] || fail "$path made the programs or the archive, but is in no" \
			"Debian package, so the record cannot name it: use Debian's"
		echo "$package"
	done >"$work/packages.all"
	sort -u "$work/packages.all" >"$work/packages"
	size=$(wc -c <"$work/$file")
	{
		echo "Format: 1.0"
		echo "Source: $SOURCE"
		echo "Binary: $PROGRAMS"
		[ "$ARCHITECTURE" = - ] || echo "Architecture: $ARCHITECTURE"
		echo "Version: $VERSION"
		for sum in md5:Md5 sha1:Sha1 sha256:Sha256; do
			echo "Checksums-${sum#*:}:"
			(cd "$work" && "${sum%:*}sum" "$file") | sed "s/  / $size /; s/^/ /"
		done
		echo "Build-Architecture: $(dpkg --print-architecture)"
		echo "Installed-Build-Depends:"
		sed 's/^/ /; $!s/$/,/' "$work/packages"
		echo "Environment:"
		echo " SOURCE_DATE_EPOCH=\"$EPOCH\""
	} >"$work/$NAME.buildinfo"

	# Only now do the three take their names, each mode 644 whatever the
	# umask.
	for made in "$file" "$file.sha256" "$NAME.buildinfo"; do
		chmod 644 "$work/$made"
		mv "$work/$made" "$BUILD/$made"
	done
	rm -rf "$work"
	echo "$file: $(cut -d' ' -f1 "$BUILD/$file.sha256")"
}

job=$1
shift
case $job in
linked | notices | pack) "$job" "$@" ;;
*) fail "no job $job: linked, notices or pack" ;;
esac
