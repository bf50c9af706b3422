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
#   --args SET       none, several, options, empty, nonutf8 or thousand,
#                    appended to COMMAND; or, with COMMAND the program
#                    alone, by-name (started by its bare name from a PATH
#                    that holds its folder first, as a shell starts it) or
#                    argc-0 (started with an empty argument vector)
#   --stdin MODE     null, closed, empty, data, open (a pipe that stays open
#                    and holds nothing), or terminal (with --stdout terminal)
#   --stdout MODE    file, pipe, full (/dev/full), closed, broken-pipe (a
#                    pipe whose reader is gone; --env says how SIGPIPE is
#                    handled), or terminal (standard input and output a
#                    pseudo-terminal)
#   --cwd MODE       the working folder, new and empty: empty or read-only;
#                    either must still be empty after the run
#   --scratch DIR    the folder of the run's scratch files (the system's
#                    temporary folder by default); under Wine, the working
#                    folder stays there, empty: tests/wine.sh says why
#   --env ARG...     the program's environment, as arguments of env(1)
#                    applied to the caller's: VAR=VALUE, -u VAR (unset), -i
#                    (start from nothing), --default-signal=SIG or
#                    --ignore-signal=SIG (that signal's disposition); or -
#   --check KIND     bytes, writes (strace: no more writes than the output
#                    needs), effects (what it does besides writing: strace
#                    on Linux, Wine's trace of the DLLs it loads under
#                    Wine), memcheck (valgrind), heading=TEXT (the first
#                    line, decoded from GBK), or none
#   --tool PATH      with writes, memcheck, effects or heading=, the strace,
#                    valgrind or iconv to use; for effects under Wine, the
#                    word wine (COMMAND is tests/wine.sh test)
#   --objdump PATH   with effects and strace, the objdump that reads which
#                    libraries the program names
#   --buffer BYTES|line
#                    with --check writes, the size of the C library's buffer
#                    for a redirected standard output, or line: it sends
#                    each line on its own
#   --first-line alone|buffered
#                    with --check writes, whether the C library sends the
#                    first line on its own before it learns that the output
#                    is no terminal
#   --status N       the expected exit status, or SIGNAME: killed by that
#                    signal, with nothing on standard error
#   --signals yes|no whether the system under test has POSIX signals; on
#                    one without (Windows) the failed write that would raise
#                    the signal is reported instead: a --status SIGNAME
#                    then means exit status 1 and the --stderr line
#   --stderr TEXT    the expected standard error: one line, or empty
#   --skip REASON    the case means nothing for this build: skip it
#   --strict         a case that this machine can't run fails, not skips
# Exit status: 0 passed, 1 failed, 2 misused, 77 skipped.

set -u
# shellcheck source=tests/common.sh
. "$(dirname "$0")/common.sh"

expect='' eol=lf args=none stdin=null stdout=file cwd=empty env=- check=bytes tool='' objdump=''
buffer=4096 first_line=buffered status=0 stderr='' skip='' scratch='' signals=yes
parse_options expect eol args stdin stdout cwd env check tool objdump buffer first-line status \
	stderr skip scratch signals -- "$@"
shift "$parsed"
[ $# -gt 0 ] || {
	echo "driver: no command" >&2
	exit 2
}

[ -z "$skip" ] || skip "$skip"

killed_by=''
case $signals,$status in
yes,SIG*)
	killed_by=${status#SIG}
	stderr=''
	;;
no,SIG*) status=1 ;;
yes,* | no,*) ;;
*)
	echo "driver: --signals is yes or no" >&2
	exit 2
	;;
esac

# What a program may do besides writing its output (--check effects), the
# one list of it.  On Linux, of the system calls strace counts as file,
# process, network and IPC ones: be started (the first execve) and exit;
# its loader may look for /etc/ld.so.preload, and open read-only these
# files and the libraries that the program names (NEEDED, and theirs), and
# stat what it opened; nothing else: no other file, no process or thread,
# no socket.  Under Wine: load no DLL but the program and these.
loader_files='/etc/ld.so.cache'
windows_dlls='kernel32.dll kernelbase.dll msvcrt.dll'

# Its real path: strace -P names a path reached through a link on its
# standard error.
tmp=$(mktemp -d ${scratch:+-p "$scratch"}) && tmp=$(cd "$tmp" && pwd -P) || exit 2
# Under Wine (the Windows build) the working folder outlives the run, empty,
# in the scratch folder: tests/wine.sh says why, and removes it.
trap 'chmod -R u+w "$tmp"; [ "$eol" != crlf ] || mv "$tmp/cwd" "$tmp.cwd"; rm -rf "$tmp"' EXIT
cr=$(printf '\r')

# The program runs in a new, empty folder, which it must leave empty (a
# read-only one does not stop root): a word of COMMAND that is a path
# relative to the caller's folder is made absolute first.
mkdir "$tmp/cwd" || exit 2
case $cwd in
empty) ;;
read-only) chmod a-w "$tmp/cwd" || exit 2 ;;
*)
	echo "driver: unknown working folder $cwd" >&2
	exit 2
	;;
esac
n=$#
for word; do
	case $word in
	/*) ;;
	*/*) [ ! -e "$word" ] || word=$(cd "$(dirname "$word")" && pwd)/$(basename "$word") ;;
	esac
	set -- "$@" "$word"
done
shift "$n"
# env(1) would look a bare command up in the row's PATH: where the row
# changes that, the caller's finds it first, as the caller's shell would.
case " $env " in
*" -i "* | *" -u PATH "* | *" PATH="*)
	case $1 in */*) ;; *) word=$(command -v "$1") && shift && set -- "$word" "$@" ;; esac
	;;
esac
for program; do :; done

# The arguments a user might pass; the programs must ignore all of them.
case $args in
none) ;;
several) set -- "$@" one two 3 4.5 -6 'with space' ;;
options) set -- "$@" --help -h --version -v -- - ;;
empty) set -- "$@" '' ;;
nonutf8) set -- "$@" "$(printf '\377\376\200')" "$(printf '\326\320\316\304')" ;;
thousand)
	i=0
	while [ $i -lt 1000 ]; do
		set -- "$@" "argument$i"
		i=$((i + 1))
	done
	;;
by-name | argc-0)
	# argv[0] is the program's own: an emulator would set it.
	[ $# = 1 ] || {
		echo "driver: --args $args needs the program alone, no emulator" >&2
		exit 2
	}
	if [ "$args" = by-name ]; then
		search=$(dirname "$1")${PATH+:$PATH}
		set -- "$(basename "$1")"
	else
		# execve with no arguments at all; Linux 5.18 and later make it
		# one empty argv[0].
		command -v perl >/dev/null || cannot "perl is missing: apt-get install perl-base"
		set -- perl -e \
			'exec {$ARGV[0]} (); print STDERR "driver: $ARGV[0]: $!\n"; exit 126' "$1"
	fi
	;;
*)
	echo "driver: unknown argument set $args" >&2
	exit 2
	;;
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
empty)
	input=$tmp/input
	: >"$input"
	;;
data)
	input=$tmp/input
	printf 'q\n10\n\000\377 --help\n' >"$input"
	;;
closed) input='' ;;
open | terminal) hold_open ;;
*)
	echo "driver: unknown stdin mode $stdin" >&2
	exit 2
	;;
esac
case $stdin,$stdout in
terminal,terminal) ;;
terminal,* | *,terminal)
	echo "driver: a terminal is both standard input and output" >&2
	exit 2
	;;
esac
[ "$env" != - ] || env=''

# How the run is observed.  The build found the tool, or said why the case
# is skipped.
case $check in
writes | memcheck | effects | heading=*)
	[ -n "$tool" ] || {
		echo "driver: --check $check needs --tool" >&2
		exit 2
	}
	;;
bytes | none) ;;
*)
	echo "driver: unknown check $check" >&2
	exit 2
	;;
esac
case $check,$tool in
effects,wine) ;;
effects,*) [ -n "$objdump" ] || {
	echo "driver: --check effects needs --objdump" >&2
	exit 2
} ;;
esac

# run COMMAND...: COMMAND behind the check's tool, which must run the
# program itself (valgrind follows no exec), in the row's environment and
# the program's working folder.  A library preloaded into every process
# (faketime, say) would open files of its own: effects are the program's.
run() (
	case $check,$tool in
	writes,*) set -- "$tool" -f -qq -o "$tmp/trace" -P "$out" \
		-e trace=write,writev,pwrite64,pwritev "$@" ;;
	memcheck,*) set -- "$tool" -q --log-file="$tmp/valgrind" --error-exitcode=99 \
		--leak-check=full --errors-for-leak-kinds=all "$@" ;;
	effects,wine) set -- env NUMTABLES_WINE_TRACE=+loaddll "$@" ;;
	effects,*) set -- "$tool" -f -qq -s 4096 -o "$tmp/trace" -e signal=none \
		-e trace=%file,%process,%network,%ipc "$@" ;;
	esac
	[ "$check" != effects ] || unset LD_PRELOAD
	cd "$tmp/cwd" || exit 2
	# shellcheck disable=SC2086 # env is a list of env(1)'s arguments
	in_caller_locale env $env ${search+"PATH=$search"} ${limit:+timeout "$limit"} "$@"
)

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
file)
	with_stdin "$@" >"$out" 2>"$tmp/err"
	got=$?
	;;
full)
	[ -w /dev/full ] || cannot "/dev/full is missing"
	with_stdin "$@" >/dev/full 2>"$tmp/err"
	got=$?
	: >"$out"
	;;
closed)
	# A library preloaded into every process (faketime, for one, as
	# reproducible-build checks use it) may open a file at start-up, which
	# then takes the free descriptor 1: the program would write there and
	# rightly succeed.  The case is about the program, so it runs without.
	(
		unset LD_PRELOAD
		with_stdin "$@" >&- 2>"$tmp/err"
	)
	got=$?
	: >"$out"
	;;
pipe)
	{
		with_stdin "$@" 2>"$tmp/err"
		echo $? >"$tmp/status"
	} | cat >"$out"
	got=$(cat "$tmp/status")
	;;
broken-pipe)
	# The write end is opened while this script still reads (descriptor
	# 6, which opens a FIFO without waiting), then the reader goes.
	# SIGPIPE is as --env sets it: a shell's trap cannot undo a signal
	# ignored when the shell started, env(1) can.
	mkfifo "$tmp/pipe" && exec 6<>"$tmp/pipe" 7>"$tmp/pipe" 6<&- || exit 2
	with_stdin "$@" >&7 7>&- 2>"$tmp/err"
	got=$?
	exec 7>&-
	: >"$out"
	;;
terminal)
	# script(1) gives the program a pseudo-terminal as standard input and
	# output, whose line discipline turns each LF into CR LF on the way
	# out; standard error goes to a file of its own.
	command -v script >/dev/null || cannot "script is missing: apt-get install bsdutils"
	(cd "$tmp/cwd" && in_caller_locale timeout "$limit" script -qec \
		"$(quoted env $env "$@") 2>$(quoted "$tmp/err")" /dev/null <"$input" 5<&- >"$out")
	got=$?
	# Under Wine the terminal is Wine's console, which redraws what the
	# program writes (cursor moves, its own code page): the bytes are
	# Wine's, and only that the program ends, how and what it says on
	# standard error are the program's.
	[ "$eol" = lf ] || check=none
	;;
*)
	echo "driver: unknown stdout mode $stdout" >&2
	exit 2
	;;
esac

fail=0
bad() {
	printf "FAIL: %s\n" "$*"
	fail=1
}
# show NAME FILE: standard output's bytes, each character shown.
show() {
	echo "--- $1:"
	od -An -c "$2" | head -n 20
}
# show_text NAME FILE: standard error as text, to read and to search (a
# crash's or a sanitizer's report), each CR shown as ^M.
show_text() {
	echo "--- $1:"
	head -n 40 "$2" | sed "s/$cr/^M/g"
	[ -z "$(tail -c 1 "$2")" ] || echo
}

# Under Wine, Wine's own messages (its errors, and the trace that a check
# asks for) come on the program's standard error, each line headed by a
# class, and by a thread id once there is a thread: they are set apart, and
# shown if the case fails.  So are tests/wine.sh's own lines, which are
# shown whatever the outcome (a start that it tried again, say).
wine_line='^([0-9a-f]{4,}:)*(fixme|err|warn|trace):|^wine\.sh: '
if [ "$eol" = crlf ]; then
	grep -E "$wine_line" "$tmp/err" >"$tmp/wine"
	grep -vE "$wine_line" "$tmp/err" >"$tmp/err.program"
	mv "$tmp/err.program" "$tmp/err"
	[ "$check,$tool" != effects,wine ] || grep ':trace:loaddll:' "$tmp/wine" >"$tmp/trace"
fi

# 0. The working folder.
left=$(ls -A "$tmp/cwd")
[ -z "$left" ] || bad "the program left files in its working folder:" $left

# Line ends of the platform under test, derived from LF text, and of a
# terminal's output on top of them.
to_eol() {
	if [ "$eol" = crlf ]; then sed "s/\$/$cr/" "$1"; else cat "$1"; fi
}
to_out() {
	if [ "$stdout" = terminal ]; then to_eol "$1" | sed "s/\$/$cr/"; else to_eol "$1"; fi
}

# needed FILE: the libraries that FILE names.
needed() { "$objdump" -p "$1" | awk '$1 == "NEEDED" { print $2 }'; }

# What the program did besides writing, against the lists at the top.
linux_effects() {
	[ -s "$tmp/trace" ] || {
		bad "strace wrote no trace"
		return
	}
	sed 's/^[0-9][0-9]* *//' "$tmp/trace" >"$tmp/calls"
	head -n 1 "$tmp/calls" | grep -q '^execve(' ||
		{
			bad "strace recorded no start of the program"
			return
		}
	names=$(needed "$program")
	sed 1d "$tmp/calls" >"$tmp/rest"
	while IFS= read -r line; do
		call=${line%%(*}
		case $call in
		# A call that resumes was judged where it began.
		'<... '*) continue ;;
		exit | exit_group) continue ;;
		newfstatat | statx) case $line in "$call("[0-9]*', "", '*) continue ;; esac ;;
		access) case $line in 'access("/etc/ld.so.preload", '*) continue ;; esac ;;
		open | openat)
			file=$(printf '%s\n' "$line" | sed -n 's/^[^"]*"\([^"]*\)".*/\1/p')
			case $line in
			*O_WRONLY* | *O_RDWR* | *O_CREAT* | *O_TMPFILE* | *O_TRUNC*) ;;
			*)
				case " $loader_files " in *" $file "*) continue ;; esac
				case " $(echo $names) " in
				*" $(basename "$file") "*)
					case $line in
					*') = -1 '*) ;;
					*) names="$names $(needed "$file")" ;;
					esac
					continue
					;;
				esac
				;;
			esac
			;;
		esac
		case $call in
		open | openat | openat2 | creat) what="opens a file besides the loader's" ;;
		execve | execveat | clone | clone3 | fork | vfork)
			what="starts a process or thread"
			;;
		*sock* | connect | bind | listen | accept* | send* | recv* | shutdown | getpeername)
			what="uses a socket"
			;;
		*) what="makes a system call besides writing" ;;
		esac
		bad "$what: $line"
	done <"$tmp/rest"
}
wine_effects() {
	self=$(basename "$program" | tr '[:upper:]' '[:lower:]')
	sed -n 's/.* Loaded L"\(.*\)" at .*/\1/p' "$tmp/trace" | sed 's/.*\\//' |
		tr '[:upper:]' '[:lower:]' >"$tmp/dlls"
	grep -qxF "$self" "$tmp/dlls" || {
		bad "Wine's trace shows no load of $self"
		return
	}
	while IFS= read -r dll; do
		case " $self $windows_dlls " in
		*" $dll "*) ;;
		*)
			bad "loads a DLL besides $windows_dlls:" \
				"$(grep -iF "\\$dll\"" "$tmp/trace" | head -n 1)"
			;;
		esac
	done <"$tmp/dlls"
}

# 1. Exit status.  A shell reports death by signal N as status 128 + N.
if [ -n "$limit" ] && [ "$got" = 124 ]; then
	bad "still running after ${limit} s: it waits for standard input"
elif [ -n "$killed_by" ]; then
	if [ "$got" -le 128 ] || [ "$(kill -l "$got" 2>/dev/null)" != "$killed_by" ]; then
		bad "exit status $got, expected death by SIG$killed_by"
	fi
elif [ "$got" != "$status" ]; then
	bad "exit status $got, expected $status"
fi

# 2. Standard error.
if [ -z "$stderr" ]; then
	[ ! -s "$tmp/err" ] || {
		bad "standard error is not empty"
		show_text stderr "$tmp/err"
	}
else
	printf '%s\n' "$stderr" >"$tmp/err.lf"
	to_eol "$tmp/err.lf" >"$tmp/err.want"
	if ! cmp -s "$tmp/err.want" "$tmp/err"; then
		bad "standard error differs"
		show_text expected "$tmp/err.want"
		show_text actual "$tmp/err"
	fi
fi

# 3. Standard output, and what the wrapper saw.
case $check in
bytes | writes | effects | memcheck)
	to_out "$expect" >"$tmp/want"
	if ! cmp -s "$tmp/want" "$out"; then
		bad "standard output differs ($(wc -c <"$out") bytes," \
			"expected $(wc -c <"$tmp/want"))"
		show expected "$tmp/want"
		show actual "$out"
	fi
	;;
heading=*)
	want=${check#heading=}
	eolchars=$(head -n 1 "$out" | tail -c 2 | od -An -c | tr -d ' ')
	if [ "$eol" = crlf ] && [ "$eolchars" != '\r\n' ]; then
		bad "heading does not end in CR LF"
	fi
	decoded=$(head -n 1 "$out" | tr -d '\r\n' | "$tool" -f GBK -t UTF-8) ||
		bad "heading is not valid GBK"
	[ "$decoded" = "$want" ] || bad "heading decodes to '$decoded', expected '$want'"
	;;
none) ;; # stdout went to /dev/full or was closed: nothing to compare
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
	# gets ISO C's least BUFSIZ (256) and the first line on its own.  Wine's
	# msvcrt sends each line that printf or putchar ends on its own.
	# Counted are the writes to the output file, under whatever descriptor:
	# a program under Wine gets its own from the Wine server, and Wine's
	# other processes are no children of the traced one.
	grep -E '^[0-9]+ +[a-z0-9]+\(' "$tmp/trace" >"$tmp/writes"
	n=$(wc -l <"$tmp/writes")
	size=$(wc -c <"$tmp/want")
	if [ "$buffer" = line ]; then
		most=$(wc -l <"$tmp/want")
	else
		most=$(((size + buffer - 1) / buffer))
		[ "$first_line" = buffered ] || most=$((most + 1))
	fi
	if [ "$n" -lt 1 ] || [ "$n" -gt "$most" ]; then
		bad "$n writes to standard output, expected 1 to $most for $size bytes"
		head -n 20 "$tmp/writes"
	fi
	;;
memcheck)
	# Its own exit status says whether it found errors; the log may also
	# hold mere notes, such as debug information it cannot read.
	[ "$got" != 99 ] || {
		bad "valgrind reported errors"
		cat "$tmp/valgrind"
	}
	;;
effects)
	if [ "$tool" = wine ]; then wine_effects; else linux_effects; fi
	;;
esac

if [ $fail = 0 ]; then
	[ ! -s "$tmp/wine" ] || grep '^wine\.sh: ' "$tmp/wine"
	echo "passed: status $got, $(wc -c <"$out") bytes on stdout"
elif [ -s "$tmp/wine" ]; then
	echo "--- Wine's messages:"
	head -n 40 "$tmp/wine"
fi
exit $fail
