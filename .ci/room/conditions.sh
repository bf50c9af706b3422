#!/bin/sh
# usage: conditions.sh clone|archive   (as the room's user, in the tree)
# What a room's blocks run under, unlike the reference build: another user,
# a path with a space and non-ASCII characters, reached as it is (not through
# a symbolic link, which would hide them from the build), a Git clone or a
# tree without .git, umask 077, another locale and time zone.
set -u
fail() {
	echo "conditions.sh: $*" >&2
	exit 1
}
physical=$(pwd -P)
[ "$(id -u)" != 0 ] || fail "the user is root"
case $physical in *" "*) ;; *) fail "no space in $physical" ;; esac
printf %s "$physical" | LC_ALL=C grep -q '[^ -~]' || fail "only ASCII in $physical"
[ "$PWD" = "$physical" ] || fail "$PWD is reached through a symbolic link"
case $1 in
clone) [ -d .git ] || fail "the tree is no Git clone" ;;
archive)
	dir=$physical
	while [ "$dir" != / ]; do
		[ ! -e "$dir/.git" ] || fail "a .git in $dir"
		dir=$(dirname "$dir")
	done
	;;
*) fail "usage: conditions.sh clone|archive" ;;
esac
[ "$(umask)" = 0077 ] || fail "umask $(umask)"
case ${LANG-} in C | C.* | POSIX | "") fail "LANG=${LANG-}" ;; esac
offset=$(date +%z)
[ "$offset" != +0000 ] || fail "TZ=${TZ-} is UTC"
echo "user $(id -u), $PWD, $1, umask $(umask), LANG=$LANG, UTC$offset"
