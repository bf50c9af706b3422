#!/bin/sh
# The layout of the files that Git tracks, one kind of file a run: each as
# its formatter leaves it, the formatter's diff shown where it would change
# one; shell scripts under shellcheck; no line of code over 100 columns.
#
# usage: format.sh KIND GIT [TOOL]
#   shell         TOOL is shfmt (its defaults: tabs): the shell scripts,
#                 found by their first line, and the *.sh that others source;
#                 and the kind "shellcheck", TOOL shellcheck, warnings and
#                 errors in the same scripts
#   python        TOOL is black (pyproject.toml): *.py, and the scripts that
#                 run under python3
#   json          TOOL is python3: *.json as `json.tool --indent 2` writes it,
#                 non-ASCII characters as they are
#   cmake         TOOL is cmake-format (.cmake-format.yaml): CMakeLists.txt
#                 and *.cmake
#   columns       no TOOL: every line at most 100 columns wide, a tab to the
#                 next multiple of 8, except in the files below
# C++ has a test of its own for each program (tests/CMakeLists.txt).
# Exit status: 0 passed, 1 failed, 2 misused.

set -u
[ $# -ge 2 ] || {
	echo "usage: format.sh KIND GIT [TOOL]" >&2
	exit 2
}
kind=$1 git=$2 tool=${3-}
top=$(cd -P "$(dirname "$0")/.." && pwd) || exit 2
cd "$top" || exit 2
if [ "$("$git" rev-parse --show-toplevel 2>/dev/null)" != "$top" ]; then
	echo "FAIL: $top is not a Git checkout: these checks read the list of files that Git tracks"
	exit 1
fi

# Lines wider than 100 columns are allowed where the width is the text's
# own: documents, tables meant to be read as tables, notices and licences
# as their authors wrote them, the programs' expected output, and JSON,
# which has no way to break a string.
code_files() {
	"$git" ls-files -- ':!*.md' ':!*.json' ':!tests/cases.txt' ':!tests/expected/' \
		':!notices/' ':!LICENSE' ':!debian/copyright' ':!debian/changelog'
}

shell_scripts() {
	{
		"$git" grep -lE '^#! ?/(usr/)?bin/(env )?(ba)?sh' -- ':!*.md'
		"$git" ls-files -- '*.sh'
	} | sort -u
}

# Python: *.py, and the scripts whose first line runs Python.
python_files() {
	{
		"$git" grep -lE '^#! ?/(usr/)?bin/(env )?python3?$' -- ':!*.md'
		"$git" ls-files -- '*.py'
	} | sort -u
}

tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
fail=0

# reformatted FILE FORMATTER COMMAND...: COMMAND writes FILE as FORMATTER
# would; any difference is shown and fails the check.
reformatted() {
	file=$1 formatter=$2
	shift 2
	if ! "$@" >"$tmp/formatted"; then
		echo "FAIL: $file: $formatter cannot read it"
		fail=1
	elif ! diff -u --label "$file" --label "$file, formatted" "$file" "$tmp/formatted"; then
		echo "FAIL: $file is not as $formatter leaves it"
		fail=1
	fi
}

case $kind in
shell | shellcheck) files=$(shell_scripts) ;;
python) files=$(python_files) ;;
json) files=$("$git" ls-files -- '*.json') ;;
cmake) files=$("$git" ls-files -- CMakeLists.txt '*/CMakeLists.txt' '*.cmake') ;;
columns) files=$(code_files) ;;
*)
	echo "format.sh: unknown kind $kind" >&2
	exit 2
	;;
esac
if [ -z "$files" ]; then
	echo "FAIL: Git tracks no file for the $kind check"
	exit 1
fi

# One file a line, each word as it is.
IFS='
'
set -f
# shellcheck disable=SC2086 # the list is split at line ends only
case $kind in
shell) "$tool" -d -- $files || fail=1 ;;
shellcheck) "$tool" -x --severity=warning -- $files || fail=1 ;;
python) "$tool" --check --diff -- $files || fail=1 ;;
json)
	for file in $files; do
		reformatted "$file" json.tool \
			"$tool" -m json.tool --indent 2 --no-ensure-ascii "$file"
	done
	;;
cmake)
	for file in $files; do
		reformatted "$file" cmake-format "$tool" -- "$file"
	done
	;;
columns)
	# wc -L measures as a terminal shows (wide characters take two
	# columns); grep, which names the lines, counts characters.
	for file in $files; do
		width=$(LC_ALL=C.UTF-8 wc -L <"$file")
		[ "$width" -gt 100 ] || continue
		echo "FAIL: $file has a line $width columns wide:"
		expand -- "$file" | LC_ALL=C.UTF-8 grep -n '.\{101\}' | sed 's/^/    /'
		fail=1
	done
	;;
esac
[ $fail = 0 ] && echo "passed: the $kind check"
exit $fail
