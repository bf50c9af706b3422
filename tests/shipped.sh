#!/bin/sh
# Checks a program as a package ships it, through driver.sh, as a user
# runs it: its exact bytes to a file and to a pipe, and from an empty
# environment in a read-only folder, and a full disk reported on standard
# error with exit status 1; each run leaves its working folder empty.  No
# case may be skipped.
#
# usage: shipped.sh NAME lf|crlf COMMAND ...
#   NAME is the program's name (its expected output is
#   tests/expected/NAME.out); COMMAND runs it, behind its emulator if any.
# Exit status: 0 passed, 1 failed, 2 misused.

set -eu
[ $# -ge 3 ] || {
	echo "usage: shipped.sh NAME lf|crlf COMMAND ..." >&2
	exit 2
}
name=$1 eol=$2
shift 2
here=$(dirname "$0")
check() {
	sh "$here/driver.sh" --strict --expect "$here/expected/$name.out" --eol "$eol" "$@"
}
for stdout in file pipe; do
	check --stdout $stdout -- "$@"
done
check --env -i --cwd read-only -- "$@"
check --stdout full --check none --status 1 \
	--stderr "$name: write error: No space left on device" -- "$@"
