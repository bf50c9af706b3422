#!/bin/sh
# Installs the build as a user whose umask is 077 would (`cmake --install`),
# into a scratch prefix, and judges what it wrote as the release's artefacts
# are judged: .ci/metadata.py --install (the members, kinds and modes that
# tests/declared/artefacts/install declares, whatever the umask; manual pages
# configured from debian/changelog; the source's documents).
# The install is of the component that every rule is in, so that it writes
# install_manifest_Unspecified.txt and leaves alone the build's
# install_manifest.txt, which a user's uninstall reads.
#
# usage: install.sh CMAKE BUILD_DIR PYTHON CHECKER
# Exit status: 0 passed, 1 failed, 2 misused.

set -u
[ $# = 4 ] || {
	echo "usage: install.sh CMAKE BUILD_DIR PYTHON CHECKER" >&2
	exit 2
}
cmake=$1 build=$2 python=$3 checker=$4
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
umask 077
if ! "$cmake" --install "$build" --component Unspecified --prefix "$tmp/prefix" \
	>"$tmp/log" 2>&1; then
	cat "$tmp/log"
	echo "FAIL: cmake --install $build failed under umask 077"
	exit 1
fi
"$python" "$checker" --install "$tmp/prefix"
