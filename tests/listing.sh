#!/bin/sh
# Lists what an artefact holds, as its format's own tool lists it, without
# what a build or a release changes: a member's kind and mode, its owner
# where the format has one, its path; a .deb's control members and fields.
# The release's version reads VERSION, and a line about a program's file is
# written once, with PROGRAM for its name, when every program of
# programs.txt has it.  Each member must be dated by the newest entry of
# debian/changelog at the format's resolution (zip: 2 seconds, rounded
# down); one that is not fails, named.  CI compares the listing with the
# artefact's in tests/artefacts/:
#   diff -u tests/artefacts/KIND <(sh tests/listing.sh ARTEFACT)
#
# usage: listing.sh ARTEFACT   (in the source tree; .tar.gz, .zip or .deb)
# Exit status: 0 listed, 1 a member misdated or a program's file missing,
# 2 misused.

set -u
[ $# = 1 ] || {
	echo "usage: listing.sh ARTEFACT" >&2
	exit 2
}
artefact=$1
version=$(dpkg-parsechangelog -SVersion) && epoch=$(dpkg-parsechangelog -STimestamp) || exit 2
programs=$(grep -v '^#' programs.txt | paste -s -d ' ' -)
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT

# members: "DATE KIND-AND-MODE OWNER PATH", DATE in seconds since the epoch.
case $artefact in
*.tar.gz)
	stamp=$epoch
	TZ=UTC0 tar --numeric-owner --full-time -tvzf "$artefact" |
		awk '{ print $4 "T" $5, $1, $2, $6 }' >"$tmp/members"
	;;
*.zip)
	stamp=$((epoch / 2 * 2))
	# zip's dates are local times, with no zone: zip wrote UTC, in CI.
	zipinfo -T "$artefact" | sed '1,2d;$d' | awk '{ print $7, $1, "-", $8 }' >"$tmp/members"
	;;
*.deb)
	stamp=$epoch
	dpkg-deb --fsys-tarfile "$artefact" | TZ=UTC0 tar --numeric-owner --full-time -tv |
		awk '{ print $4 "T" $5, $1, $2, $6 }' >"$tmp/members"
	;;
*)
	echo "listing.sh: $artefact is no .tar.gz, .zip or .deb" >&2
	exit 2
	;;
esac

status=0
# Dates, at the format's resolution.
while read -r date _ _ path; do
	case $date in
	*T*) date="${date%T*} ${date#*T}" ;;
	# zipinfo -T: YYYYMMDD.hhmmss
	*) date=$(echo "$date" | sed 's/\(....\)\(..\)\(..\)\.\(..\)\(..\)/\1-\2-\3 \4:\5:/') ;;
	esac
	seconds=$(TZ=UTC0 date -d "$date" +%s)
	[ "$seconds" = "$stamp" ] || {
		echo "listing.sh: $path is dated $(date -u -d "@$seconds"), not" \
			"$(date -u -d "@$stamp"), debian/changelog's newest entry at the format's" \
			"resolution: the archive step must date every member by it" >&2
		status=1
	}
done <"$tmp/members"

# The members, then a .deb's control part: a program's lines once.
{
	cut -d' ' -f2- "$tmp/members"
	case $artefact in
	*.deb)
		dpkg-deb --ctrl-tarfile "$artefact" | tar -tv --numeric-owner |
			awk '{ print "control", $1, $2, $6 }'
		dpkg-deb -f "$artefact" | sed -n 's/^\([A-Za-z-]*\): \(.*\)/\1 \2/p' |
			awk '$1 == "Version" || $1 == "Installed-Size" || $1 == "Maintainer" ||
				$1 == "Description" { print "field", $1; next }
				$1 == "Depends" { gsub(/\(>= [^)]*\)/, "(>= ...)") }
				{ print "field", $0 }'
		;;
	esac
} | sed "s/$version/VERSION/g" |
	awk -v programs="$programs" -v artefact="$artefact" '
	BEGIN { n = split(programs, name, " ") }
	{
		line = $0
		for (i = 1; i <= n; i++) {
			pattern = "/" name[i] "(\\.exe|\\.1|\\.1\\.gz)?$"
			if (match(line, pattern)) {
				rest = substr(line, RSTART + 1 + length(name[i]))
				line = substr(line, 1, RSTART) "PROGRAM" rest
				has[line, i] = 1
			}
		}
		if (!(line in seen)) {
			seen[line] = 1
			order[++lines] = line
		}
	}
	END {
		for (k = 1; k <= lines; k++) {
			print order[k]
			if (order[k] !~ /PROGRAM/)
				continue
			for (i = 1; i <= n; i++)
				if (!has[order[k], i]) {
					printf "listing.sh: %s lacks the file of %s that %s\n",
						artefact, name[i], order[k] > "/dev/stderr"
					failed = 1
				}
		}
		exit failed
	}' || status=1
exit $status
