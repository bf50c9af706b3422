#!/bin/sh
# Checks that a document shows what a program really prints: its whole
# expected output as consecutive lines, and the line it writes to standard
# error when standard output is a full disk, which is run here; a manual
# page must also quote that line's reason whole, and state the output's
# size in bytes truly.  Leading and trailing
# blanks of the document's lines are ignored.
#
# usage: docs.sh [option ...] -- COMMAND ...
#   COMMAND is the program, behind its emulator when it is cross-built.
#   --doc FILE       the document: a manual page or Markdown
#   --mandoc PATH    render the manual page with mandoc first
#   --iconv PATH     shows a heading in GBK as UTF-8 text (Markdown)
#   --expect FILE    the expected standard output
#   --strict         fail, not skip, where this machine has no /dev/full
# Lines that are not ASCII (the GBK heading) are shown in a manual page as
# their bytes in hexadecimal, 16 a line, and decoded to UTF-8 elsewhere.
# Exit status: 0 passed, 1 failed, 2 misused, 77 skipped.

set -u
# shellcheck source=tests/common.sh
. "$(dirname "$0")/common.sh"

doc='' mandoc='' iconv='' expect=''
parse_options doc mandoc iconv expect -- "$@"
shift "$parsed"
if [ $# = 0 ] || [ -z "$doc" ] || [ -z "$expect" ]; then
	echo "usage: docs.sh --doc FILE --expect FILE [--mandoc PATH] [--iconv PATH] -- COMMAND ..." >&2
	exit 2
fi
[ -w /dev/full ] || cannot "/dev/full is missing"

tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
bs=$(printf '\b') cr=$(printf '\r')

# The document as a reader sees it, one trimmed line a line; mandoc's bold
# and underline (a character, a backspace, a character) made plain.
if [ -n "$mandoc" ]; then
	"$mandoc" -T utf8 "$doc" >"$tmp/rendered" || { echo "FAIL: mandoc cannot render $doc"; exit 1; }
	sed "s/.$bs//g" "$tmp/rendered"
else
	cat "$doc"
fi | sed 's/^[[:space:]]*//; s/[[:space:]]*$//' >"$tmp/doc"

# The expected output in the form the document shows it.
while IFS= read -r line; do
	if printf '%s\n' "$line" | grep -q '^[ -~]*$'; then
		printf '%s\n' "$line"
	elif [ -n "$mandoc" ]; then
		printf '%s' "$line" | od -An -tx1 -v -w16 | tr a-f A-F | sed 's/^ *//'
	elif [ -n "$iconv" ]; then
		printf '%s\n' "$line" | "$iconv" -f GBK -t UTF-8 || { echo "FAIL: the expected output is not GBK"; exit 1; }
	else
		echo "docs: --iconv is needed for a line that is not ASCII" >&2; exit 2
	fi
done <"$expect" >"$tmp/shown"

fail=0
# 1. The whole output, as one run of consecutive lines.
if ! awk 'NR == FNR { want[n++] = $0; next }
    { doc[m++] = $0 }
    END {
	for (i = 0; i + n <= m; i++) {
		for (j = 0; j < n && doc[i + j] == want[j]; j++) ;
		if (j == n) exit 0
	}
	exit 1
    }' "$tmp/shown" "$tmp/doc"; then
	echo "FAIL: $doc does not show the program's output; expected these lines together:"
	sed 's/^/    /' "$tmp/shown"
	fail=1
fi

# 2. The line the program writes for a full disk, as the document quotes it.
in_caller_locale "$@" >/dev/full 2>"$tmp/err" </dev/null
status=$?
tr -d "$cr" <"$tmp/err" >"$tmp/err.lf"
[ "$status" = 1 ] || { echo "FAIL: exit status $status for a full disk, expected 1"; fail=1; }
if [ "$(wc -l <"$tmp/err.lf")" != 1 ]; then
	echo "FAIL: the program wrote $(wc -l <"$tmp/err.lf") lines for a full disk, expected 1"; fail=1
elif ! grep -qxF -f "$tmp/err.lf" "$tmp/doc"; then
	echo "FAIL: $doc does not quote the line the program writes for a full disk:"
	sed 's/^/    /' "$tmp/err.lf"
	fail=1
fi

# 3. A manual page also quotes the reason alone, where it explains the
#    line: the whole text, in quotes, as the reader sees it.
reason=$(sed 's/^[^:]*: write error: //' "$tmp/err.lf")
if [ -n "$mandoc" ] && [ $fail = 0 ]; then
	tr '\n' ' ' <"$tmp/doc" | tr -s ' ' >"$tmp/flat"
	# shellcheck disable=SC1111 # mandoc renders .Dq as these quotes
	if ! grep -qF -e "“$reason”" -e "\"$reason\"" "$tmp/flat"; then
		echo "FAIL: $doc does not quote the reason \"$reason\" whole"
		fail=1
	fi
fi

# 4. A manual page's sizes: each "N bytes" it states is the output's, with
#    LF or CR LF line ends, or that of a line it shows as bytes; and it
#    states the output's.
if [ -n "$mandoc" ]; then
	size=$(($(wc -c <"$expect"))) lines=$(($(wc -l <"$expect")))
	sizes=" $size $((size + lines)) "
	while IFS= read -r line; do
		printf '%s\n' "$line" | grep -q '^[ -~]*$' || sizes="$sizes$(printf '%s' "$line" | wc -c) "
	done <"$expect"
	stated=$(tr '\n' ' ' <"$tmp/doc" | grep -oE '[0-9][0-9,]* bytes' | sed 's/ bytes$//; s/,//g' | tr '\n' ' ')
	for n in $stated; do
		case $sizes in
		*" $n "*) ;;
		*) echo "FAIL: $doc states $n bytes; the output is $size bytes, $((size + lines)) with CR LF"; fail=1 ;;
		esac
	done
	case " $stated" in
	*" $size "*) ;;
	*) echo "FAIL: $doc does not state the output's size, $size bytes"; fail=1 ;;
	esac
fi

[ $fail = 0 ] && echo "passed: $doc shows the output ($(wc -l <"$tmp/shown") lines) and '$(cat "$tmp/err.lf")'"
exit $fail
