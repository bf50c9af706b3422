#!/bin/sh
# usage: base.sh ROOT   (mmdebstrap's customize hook, on the host)
# A room's base gives a block nothing that its apt line would: no locale but
# C and POSIX, no time zone files; and it holds what the rooms run in it.
set -eu
root=$1
locales=$(chroot "$root" locale -a | paste -s -d " " -)
[ "$locales" = "C C.utf8 POSIX" ] || {
	echo "the base has the locales $locales, not C and POSIX alone"
	exit 1
}
[ ! -e "$root/usr/share/zoneinfo" ] || {
	echo "the base has time zone files: /usr/share/zoneinfo"
	exit 1
}
for tool in runuser env sh bash find dpkg-query; do
	chroot "$root" sh -c "command -v $tool" >/dev/null || {
		echo "the base has no $tool"
		exit 1
	}
done
