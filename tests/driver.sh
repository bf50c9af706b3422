#!/bin/sh
# Runs one case of cases.txt: starts a built program the way a user's shell
# would, then checks its standard output bytes, its standard error and its
# exit status, each on its own, and reports every mismatch.
#
# usage: driver.sh [option ...] -- COMMAND ...
#   COMMAND is the program, behind its emulator when it is cross-built.
#   --expect FILE    the expected standard output, with LF line ends
#   --eol lf|crlf    the line end of the platform under test; with crlf the
#                    expected bytes are derived from FILE, LF to CR LF
#   --args SET       none, several, options, empty, nonutf8 or thousand
#   --stdin MODE     null, closed, empty or data
#   --stdout MODE    file, pipe, full (/dev/full) or closed
#   --check KIND     bytes, writes (strace), memcheck (valgrind),
#                    heading=TEXT (the first line, decoded from GBK), or none
#   --tool PATH      with writes, memcheck or heading=, the strace, valgrind
#                    or iconv to use
#   --writes N       with --check writes, the number of writes to standard
#                    output that the build's C library makes
#   --status N       the expected exit status
#   --stderr TEXT    the expected standard error: one line, or empty
#   --skip REASON    the case means nothing for this build: skip it
#   --strict         a case that this machine can't run fails, not skips
# Exit status: 0 passed, 1 failed, 2 misused, 77 skipped.

set -u
# The driver's own tools work in the C locale; the program and its
# emulator run in the caller's (Wine needs a UTF-8 one to open a program
# whose path is not ASCII).
caller_lc_all=${LC_ALL-}
[ -n "${LC_ALL+set}" ] || caller_lc_all=unset
LC_ALL=C
export LC_ALL

strict=false expect='' eol=lf argset=none stdin=null stdout=file check=bytes tool='' writes=1
status=0 stderr='' skip=''
while [ $# -gt 0 ]; do
	case $1 in
	--expect) expect=$2; shift 2 ;;
	--eol) eol=$2; shift 2 ;;
	--args) argset=$2; shift 2 ;;
	--stdin) stdin=$2; shift 2 ;;
	--stdout) stdout=$2; shift 2 ;;
	--check) check=$2; shift 2 ;;
	--tool) tool=$2; shift 2 ;;
	--writes) writes=$2; shift 2 ;;
	--status) status=$2; shift 2 ;;
	--stderr) stderr=$2; shift 2 ;;
	--skip) skip=$2; shift 2 ;;
	--strict) strict=true; shift ;;
	--) shift; break ;;
	*) echo "driver: unknown option $1" >&2; exit 2 ;;
	esac
done
[ $# -gt 0 ] || { echo "driver: no command" >&2; exit 2; }

skip() { echo "skipped: $1"; exit 77; }
[ -z "$skip" ] || skip "$skip"
# What this machine lacks, where the build did not know it.
cannot() {
	if $strict; then echo "FAIL (strict): $1"; exit 1; fi
	skip "$1"
}

tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
cr=$(printf '\r')

# The arguments a user might pass; the programs must ignore all of them.
case $argset in
none) ;;
several) set -- "$@" one two 3 4.5 -6 'with space' ;;
options) set -- "$@" --help -h --version -v -- - ;;
empty) set -- "$@" '' ;;
nonutf8) set -- "$@" "$(printf '\377\376\200')" "$(printf '\326\320\316\304')" ;;
thousand)
	i=0
	while [ $i -lt 1000 ]; do set -- "$@" "argument$i"; i=$((i + 1)); done ;;
*) echo "driver: unknown argument set $argset" >&2; exit 2 ;;
esac

case $stdin in
null) input=/dev/null ;;
empty) input=$tmp/input; : >"$input" ;;
data) input=$tmp/input; printf 'q\n10\n\000\377 --help\n' >"$input" ;;
closed) input='' ;;
*) echo "driver: unknown stdin mode $stdin" >&2; exit 2 ;;
esac

# How the run is observed.  The build found the tool, or said why the case
# is skipped.
case $check in
writes|memcheck|heading=*) [ -n "$tool" ] || { echo "driver: --check $check needs --tool" >&2; exit 2; } ;;
bytes|none) ;;
*) echo "driver: unknown check $check" >&2; exit 2 ;;
esac

run() (
	if [ "$caller_lc_all" = unset ]; then unset LC_ALL; else LC_ALL=$caller_lc_all; fi
	case $check in
	writes) "$tool" -qq -o "$tmp/trace" -e trace=write,writev,pwrite64,pwritev "$@" ;;
	memcheck) "$tool" -q --log-file="$tmp/valgrind" --error-exitcode=99 \
	    --leak-check=full --errors-for-leak-kinds=all "$@" ;;
	*) "$@" ;;
	esac
)

# Standard input and output are set up as a shell redirection would.
with_stdin() {
	if [ -n "$input" ]; then run "$@" <"$input"; else run "$@" <&-; fi
}
out=$tmp/out
case $stdout in
file) with_stdin "$@" >"$out" 2>"$tmp/err"; got=$? ;;
full)
	[ -w /dev/full ] || cannot "/dev/full is missing"
	with_stdin "$@" >/dev/full 2>"$tmp/err"; got=$?; : >"$out" ;;
closed)
	# A library preloaded into every process (faketime, for one, as
	# reproducible-build checks use it) may open a file at start-up, which
	# then takes the free descriptor 1: the program would write there and
	# rightly succeed.  The case is about the program, so it runs without.
	(unset LD_PRELOAD; with_stdin "$@" >&- 2>"$tmp/err"); got=$?; : >"$out" ;;
pipe)
	{ with_stdin "$@" 2>"$tmp/err"; echo $? >"$tmp/status"; } | cat >"$out"
	got=$(cat "$tmp/status") ;;
*) echo "driver: unknown stdout mode $stdout" >&2; exit 2 ;;
esac

fail=0
bad() { echo "FAIL: $*"; fail=1; }
show() { echo "--- $1:"; od -An -c "$2" | head -n 20; }

# Line ends of the platform under test, derived from LF text.
to_eol() {
	if [ "$eol" = crlf ]; then sed "s/\$/$cr/" "$1"; else cat "$1"; fi
}

# 1. Exit status.
[ "$got" = "$status" ] || bad "exit status $got, expected $status"

# 2. Standard error.
if [ -z "$stderr" ]; then
	[ ! -s "$tmp/err" ] || { bad "standard error is not empty"; show stderr "$tmp/err"; }
else
	printf '%s\n' "$stderr" >"$tmp/err.lf"
	to_eol "$tmp/err.lf" >"$tmp/err.want"
	if ! cmp -s "$tmp/err.want" "$tmp/err"; then
		bad "standard error differs"; show expected "$tmp/err.want"; show actual "$tmp/err"
	fi
fi

# 3. Standard output, and what the wrapper saw.
case $check in
bytes|writes|memcheck)
	to_eol "$expect" >"$tmp/want"
	if ! cmp -s "$tmp/want" "$out"; then
		bad "standard output differs ($(wc -c <"$out") bytes, expected $(wc -c <"$tmp/want"))"
		show expected "$tmp/want"; show actual "$out"
	fi ;;
heading=*)
	want=${check#heading=}
	eolchars=$(head -n 1 "$out" | tail -c 2 | od -An -c | tr -d ' ')
	if [ "$eol" = crlf ] && [ "$eolchars" != '\r\n' ]; then bad "heading does not end in CR LF"; fi
	decoded=$(head -n 1 "$out" | tr -d '\r\n' | "$tool" -f GBK -t UTF-8) ||
		bad "heading is not valid GBK"
	[ "$decoded" = "$want" ] || bad "heading decodes to '$decoded', expected '$want'"
	;;
none) ;;  # stdout went to /dev/full or was closed: nothing to compare
esac
case $check in
writes)
	n=$(grep -c '^[a-z0-9]*(1,' "$tmp/trace")
	[ "$n" = "$writes" ] || { bad "$n writes to standard output, expected $writes"; cat "$tmp/trace"; } ;;
memcheck)
	# Its own exit status says whether it found errors; the log may also
	# hold mere notes, such as debug information it cannot read.
	[ "$got" != 99 ] || { bad "valgrind reported errors"; cat "$tmp/valgrind"; } ;;
esac

[ $fail = 0 ] && echo "passed: status $got, $(wc -c <"$out") bytes on stdout"
exit $fail
