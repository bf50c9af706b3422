#!/bin/sh
# Checks that a document shows what a program really prints: its whole
# expected output as consecutive lines, and the line it writes to standard
# error when standard output is a full disk, which is run here; a manual
# page must also quote that line's reason whole.  Every size and count
# that it states of the program is the output's, and a manual page states
# its size.  Leading and trailing blanks of the document's lines are ignored.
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
	echo "usage: docs.sh --doc FILE --expect FILE" \
		"[--mandoc PATH] [--iconv PATH] -- COMMAND ..." >&2
	exit 2
fi
[ -w /dev/full ] || cannot "/dev/full is missing"

tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
bs=$(printf '\b') cr=$(printf '\r')

# The document as a reader sees it, one trimmed line a line; mandoc's bold
# and underline (a character, a backspace, a character) made plain.
if [ -n "$mandoc" ]; then
	"$mandoc" -T utf8 "$doc" >"$tmp/rendered" || {
		echo "FAIL: mandoc cannot render $doc"
		exit 1
	}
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
		printf '%s\n' "$line" | "$iconv" -f GBK -t UTF-8 || {
			echo "FAIL: the expected output is not GBK"
			exit 1
		}
	else
		echo "docs: --iconv is needed for a line that is not ASCII" >&2
		exit 2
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
[ "$status" = 1 ] || {
	echo "FAIL: exit status $status for a full disk, expected 1"
	fail=1
}
if [ "$(wc -l <"$tmp/err.lf")" != 1 ]; then
	echo "FAIL: the program wrote $(wc -l <"$tmp/err.lf") lines for a full disk, expected 1"
	fail=1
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

# 4. The sizes and counts the document states of the program, against its
#    expected output: "N bytes" its size, with LF or CR LF line ends, or
#    that of a line it writes outside ASCII ("N GBK bytes" only the
#    latter's); "N lines" or "N rows" its number of lines; "N numbers" or
#    "N Fibonacci numbers" or "N terms" every decimal number of its whole
#    output (those written back to back count as one).  N is in digits or a
#    word up to twenty.  A manual page speaks of its program alone; in
#    Markdown a statement is of the program named by "for `NAME`" right
#    after it, or else of the one whose command ("$ .../NAME") or list item
#    ("- `NAME`") comes last above it: a number stated of another program is
#    that one's to check.  A manual page must also state the output's size.
name=$(basename "$expect" .out)
size=$(($(wc -c <"$expect"))) lines=$(($(wc -l <"$expect")))
wide=''
while IFS= read -r line; do
	printf '%s\n' "$line" | grep -q '^[ -~]*$' || wide="$wide$(printf '%s' "$line" | wc -c) "
done <"$expect"
numbers=$(grep '^[ -~]*$' "$expect" | grep -oE '[0-9]+' | wc -l)
numbers=$((numbers))
awk -v page="${mandoc:+1}" -v own="$name" '
function bare(w) { sub(/[,.;:)]+$/, "", w); sub(/^\(/, "", w); return w }
# count(w): the number that word w writes, or "" if none.
function count(w) {
	w = tolower(bare(w))
	if (w ~ /^[0-9]+(,[0-9][0-9][0-9])*$/) { gsub(/,/, "", w); return w + 0 }
	return w in value ? value[w] : ""
}
# unit(a, b): what the words a (and b) after a number say it counts; the
# words it took in "width".
function unit(a, b) {
	a = bare(a); b = bare(b); width = 1
	if (a == "bytes") return "bytes"
	if (a ~ /^(rows|lines)$/) return "lines"
	if (a ~ /^(numbers|terms)$/) return "numbers"
	width = 2
	if (a ~ /^[A-Z][A-Z0-9-]+$/ && b == "bytes") return "encoded"
	if (a ~ /^[A-Z][a-z]+$/ && b ~ /^(numbers|terms)$/) return "numbers"
	return ""
}
BEGIN {
	split("one two three four five six seven eight nine ten eleven twelve thirteen " \
	    "fourteen fifteen sixteen seventeen eighteen nineteen twenty", names, " ")
	for (i in names) value[names[i]] = i
	current = page ? own : "?"
}
!page && $1 == "$" && NF >= 2 {
	current = $2; sub(/.*[\/\\]/, "", current); sub(/\.exe$/, "", current)
}
!page && /^- `[^`]+`/ { current = $2; gsub(/`/, "", current) }
{ for (i = 1; i <= NF; i++) { word[n] = $i; who[n++] = current } }
END {
	for (i = 0; i < n; i++) {
		if ((v = count(word[i])) == "" || (kind = unit(word[i + 1], word[i + 2])) == "")
			continue
		owner = who[i]; stated = word[i]
		for (k = 1; k <= width; k++) stated = stated " " word[i + k]
		if (word[i + width + 1] == "for" && word[i + width + 2] ~ /^`[^`]+`/) {
			owner = word[i + width + 2]; sub(/^`/, "", owner); sub(/`.*/, "", owner)
		}
		print owner "\t" kind "\t" v "\t" bare(stated)
	}
}' "$tmp/doc" >"$tmp/stated"
while IFS="$(printf '\t')" read -r owner kind n stated; do
	case $owner in
	"$name") ;;
	"" | "?")
		echo "FAIL: $doc states '$stated' before naming any program"
		fail=1
		continue
		;;
	*) continue ;;
	esac
	crlf="$((size + lines)) with CR LF"
	outside=${wide:+a line outside ASCII ${wide% } bytes}
	case $kind in
	bytes)
		allowed=" $size $((size + lines)) $wide"
		truth="$size bytes, $crlf${outside:+, $outside}"
		;;
	encoded) allowed=" $wide" truth=${outside:-every line ASCII} ;;
	lines) allowed=" $lines " truth="$lines lines" ;;
	numbers) allowed=" $numbers " truth="$numbers numbers" ;;
	esac
	case $allowed in
	*" $n "*) ;;
	*)
		echo "FAIL: $doc states '$stated' of $name; its output: $truth"
		[ -n "$mandoc" ] || echo "  (a statement is of the program of the last" \
			"'$ .../NAME' line or '- \`NAME\`' item above it, or of 'for \`NAME\`'" \
			"right after it; 'N numbers' counts every number of the whole output)"
		fail=1
		;;
	esac
done <"$tmp/stated"
if [ -n "$mandoc" ] && ! grep -q "^$name	bytes	$size	" "$tmp/stated"; then
	echo "FAIL: $doc does not state the output's size, $size bytes"
	fail=1
fi

[ $fail = 0 ] && echo "passed: $doc shows the output ($(wc -l <"$tmp/shown") lines)," \
	"'$(cat "$tmp/err.lf")' and its $(grep -c "^$name	" "$tmp/stated") sizes and counts"
exit $fail
