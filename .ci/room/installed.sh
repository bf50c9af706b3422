#!/bin/sh
# usage: installed.sh PREFIX   (as the room's user, in the tree)
# The programs installed in PREFIX, found on the PATH of a login shell, print
# what they must, and man finds their pages there.
prefix=$1
# shellcheck disable=SC1091 # the room's, from /etc/skel
. "$HOME/.profile"
tmp=$(mktemp) || exit 1
trap 'rm -f "$tmp"' EXIT
for name in $(grep -v "^#" programs.txt); do
	found=$(command -v "$name") && [ "$found" = "$prefix/bin/$name" ] || {
		echo "$name: found ${found:-nothing} on PATH=$PATH"
		exit 1
	}
	"$name" >"$tmp" && cmp "$tmp" "tests/expected/$name.out" || exit 1
	page=$(readlink -f "$prefix/share/man/man1/$name.1")
	[ "$(readlink -f "$(man -w "$name")")" = "$page" ] || {
		echo "man finds $(man -w "$name" 2>&1), not the page of $name in $prefix"
		exit 1
	}
	echo "$found: the expected output, and its manual page"
done
