#!/bin/sh
# Installs the build as a user whose umask is 077 would (`cmake --install`),
# into a scratch prefix: every folder it writes must be drwxr-xr-x and every
# file -rw-r--r--, or -rwxr-xr-x in bin/, whatever the umask, so that every
# user of the machine can read and run them; no link; and each program is
# there, with its manual page where the build has them.
# The install is of the component that every rule is in, so that it writes
# install_manifest_Unspecified.txt and leaves alone the build's
# install_manifest.txt, which a user's uninstall reads.
#
# usage: install.sh CMAKE BUILD_DIR PROGRAM...
# Exit status: 0 passed, 1 failed, 2 misused.

set -u
[ $# -ge 3 ] || {
	echo "usage: install.sh CMAKE BUILD_DIR PROGRAM..." >&2
	exit 2
}
cmake=$1 build=$2
shift 2
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
umask 077
if ! "$cmake" --install "$build" --component Unspecified --prefix "$tmp/prefix" \
	>"$tmp/log" 2>&1; then
	cat "$tmp/log"
	echo "FAIL: cmake --install $build failed under umask 077"
	exit 1
fi
cd "$tmp/prefix" || exit 2
bad=$(find . \( \( -type d ! -perm 0755 \) -o -type l \
	-o \( -type f -path './bin/*' ! -perm 0755 \) \
	-o \( -type f ! -path './bin/*' ! -perm 0644 \) \) -printf '%M %p\n')
[ -z "$bad" ] || {
	echo "$bad"
	echo "FAIL: the install under umask 077 wrote these with other modes than drwxr-xr-x," \
		"-rw-r--r-- and, in bin/, -rwxr-xr-x: CMakeLists.txt gives the install its modes"
	exit 1
}
status=0
for name; do
	[ -f "bin/$name" ] || [ -f "bin/$name.exe" ] || {
		echo "FAIL: the install has no bin/$name"
		status=1
	}
done
[ "$status" = 1 ] ||
	echo "installed under umask 077: $(find . -type f | wc -l) files, each readable by all"
exit $status
