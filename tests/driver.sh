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
#   --stdin MODE     null, closed, empty, data, open (a pipe that stays open
#                    and holds nothing), or terminal (with --stdout terminal)
#   --stdout MODE    file, pipe, full (/dev/full), closed, broken-pipe (a
#                    pipe whose reader is gone, SIGPIPE ignored), or
#                    terminal (standard input and output a pseudo-terminal)
#   --env VAR=VALUE...
#                    the program's environment besides the caller's, or -
#   --check KIND     bytes, writes (strace), memcheck (valgrind),
#                    heading=TEXT (the first line, decoded from GBK), or none
#   --tool PATH      with writes, memcheck or heading=, the strace, valgrind
#                    or iconv to use
#   --buffer BYTES   with --check writes, the size of the C library's buffer
#                    for a redirected standard output
#   --first-line alone|buffered
#                    with --check writes, whether the C library sends the
#                    first line on its own before it learns that the output
#                    is no terminal
#   --status N       the expected exit status
#   --stderr TEXT    the expected standard error: one line, or empty
#   --skip REASON    the case means nothing for this build: skip it
#   --strict         a case that this machine can't run fails, not skips
# Exit status: 0 passed, 1 failed, 2 misused, 77 skipped.

set -u
# shellcheck source=tests/common.sh
. "$(dirname "$0")/common.sh"

expect='' eol=lf args=none stdin=null stdout=file env=- check=bytes tool='' buffer=4096
first_line=buffered status=0 stderr='' skip=''
parse_options expect eol args stdin stdout env check tool buffer first-line status stderr skip -- "$@"
shift "$parsed"
[ $# -gt 0 ] || { echo "driver: no command" >&2; exit 2; }

[ -z "$skip" ] || skip "$skip"

tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
cr=$(printf '\r')

# The arguments a user might pass; the programs must ignore all of them.
case $args in
none) ;;
several) set -- "$@" one two 3 4.5 -6 'with space' ;;
options) set -- "$@" --help -h --version -v -- - ;;
empty) set -- "$@" '' ;;
nonutf8) set -- "$@" "$(printf '\377\376\200')" "$(printf '\326\320\316\304')" ;;
thousand)
	i=0
	while [ $i -lt 1000 ]; do set -- "$@" "argument$i"; i=$((i + 1)); done ;;
*) echo "driver: unknown argument set $args" >&2; exit 2 ;;
esac

# A pipe that stays open and holds nothing: this script keeps both of its
# ends on descriptor 5, never writes, and closes it only after the run.  A
# program that reads waits for ever, so the run has a time limit.
hold_open() {
	mkfifo "$tmp/fifo" && exec 5<>"$tmp/fifo" || exit 2
	input=$tmp/fifo limit=10
}
limit=''
case $stdin in
null) input=/dev/null ;;
empty) input=$tmp/input; : >"$input" ;;
data) input=$tmp/input; printf 'q\n10\n\000\377 --help\n' >"$input" ;;
closed) input='' ;;
open|terminal) hold_open ;;
*) echo "driver: unknown stdin mode $stdin" >&2; exit 2 ;;
esac
case $stdin,$stdout in
terminal,terminal) ;;
terminal,* | *,terminal) echo "driver: a terminal is both standard input and output" >&2; exit 2 ;;
esac
[ "$env" != - ] || env=''

# How the run is observed.  The build found the tool, or said why the case
# is skipped.
case $check in
writes|memcheck|heading=*) [ -n "$tool" ] || { echo "driver: --check $check needs --tool" >&2; exit 2; } ;;
bytes|none) ;;
*) echo "driver: unknown check $check" >&2; exit 2 ;;
esac

# run COMMAND...: COMMAND behind the check's tool, which must run the
# program itself (valgrind follows no exec), in the row's environment.
run() {
	case $check in
	writes) set -- "$tool" -qq -o "$tmp/trace" -e trace=write,writev,pwrite64,pwritev "$@" ;;
	memcheck) set -- "$tool" -q --log-file="$tmp/valgrind" --error-exitcode=99 \
	    --leak-check=full --errors-for-leak-kinds=all "$@" ;;
	esac
	# shellcheck disable=SC2086 # env is a list of assignments
	in_caller_locale env $env ${limit:+timeout "$limit"} "$@"
}

# Standard input and output are set up as a shell redirection would.
with_stdin() {
	if [ -n "$input" ]; then run "$@" <"$input" 5<&-; else run "$@" <&-; fi
}
# quoted ARG...: the arguments as one line of shell words.
quoted() {
	for arg; do printf "'%s' " "$(printf '%s' "$arg" | sed "s/'/'\\\\''/g")"; done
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
broken-pipe)
	# The write end is opened while this script still reads (descriptor
	# 6, which opens a FIFO without waiting), then the reader goes.
	mkfifo "$tmp/pipe" && exec 6<>"$tmp/pipe" 7>"$tmp/pipe" 6<&- || exit 2
	(trap '' PIPE; with_stdin "$@" >&7 7>&- 2>"$tmp/err"); got=$?
	exec 7>&-; : >"$out" ;;
terminal)
	# script(1) gives the program a pseudo-terminal as standard input and
	# output, whose line discipline turns each LF into CR LF on the way
	# out; standard error goes to a file of its own.
	command -v script >/dev/null || cannot "script is missing: apt-get install bsdutils"
	in_caller_locale timeout "$limit" script -qec "$(quoted env $env "$@") 2>$(quoted "$tmp/err")" \
	    /dev/null <"$input" 5<&- >"$out"; got=$?
	# Under Wine the terminal is Wine's console, which redraws what the
	# program writes (cursor moves, its own code page): the bytes are
	# Wine's, and only that the program ends, how and what it says on
	# standard error are the program's.
	[ "$eol" = lf ] || check=none ;;
*) echo "driver: unknown stdout mode $stdout" >&2; exit 2 ;;
esac

fail=0
bad() { echo "FAIL: $*"; fail=1; }
show() { echo "--- $1:"; od -An -c "$2" | head -n 20; }

# Line ends of the platform under test, derived from LF text, and of a
# terminal's output on top of them.
to_eol() {
	if [ "$eol" = crlf ]; then sed "s/\$/$cr/" "$1"; else cat "$1"; fi
}
to_out() {
	if [ "$stdout" = terminal ]; then to_eol "$1" | sed "s/\$/$cr/"; else to_eol "$1"; fi
}

# 1. Exit status.
if [ -n "$limit" ] && [ "$got" = 124 ]; then
	bad "still running after ${limit} s: it waits for standard input"
elif [ "$got" != "$status" ]; then
	bad "exit status $got, expected $status"
fi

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
	to_out "$expect" >"$tmp/want"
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
	# The output must leave only once it is complete, in no more writes
	# than its size needs: a redirected standard output is fully buffered,
	# so a program that flushes, or writes unbuffered, as it goes makes
	# more.  Fewer, down to one, is better.  The buffer is the C library's:
	# glibc's is the file's block size (4096 bytes on Linux), musl's
	# BUFSIZ (1024); musl's standard output starts line-buffered and learns
	# only at its first flush (from an ioctl) that it is no terminal, so
	# its first line leaves on its own.  A library the build does not know
	# gets ISO C's least BUFSIZ (256) and the first line on its own.
	n=$(grep -c '^[a-z0-9]*(1,' "$tmp/trace")
	size=$(wc -c <"$tmp/want")
	most=$(((size + buffer - 1) / buffer))
	[ "$first_line" = buffered ] || most=$((most + 1))
	if [ "$n" -lt 1 ] || [ "$n" -gt "$most" ]; then
		bad "$n writes to standard output, expected 1 to $most for $size bytes"
		cat "$tmp/trace"
	fi ;;
memcheck)
	# Its own exit status says whether it found errors; the log may also
	# hold mere notes, such as debug information it cannot read.
	[ "$got" != 99 ] || { bad "valgrind reported errors"; cat "$tmp/valgrind"; } ;;
esac

[ $fail = 0 ] && echo "passed: status $got, $(wc -c <"$out") bytes on stdout"
exit $fail
