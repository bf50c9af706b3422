#!/bin/sh
# Runs Windows programs under Wine in a prefix of their own, leaving the
# user's home alone: the one place that says how Wine is started, for the
# tests, CI's package checks and the README.
#
# usage: wine.sh setup PREFIX | cleanup PREFIX
#        | run PREFIX PROGRAM [ARG ...] | test PREFIX PROGRAM [ARG ...]
#
# Wine's HOME and XDG folders are PREFIX.home, and its menu builder, which
# writes desktop entries into them, is off; setup empties that folder and
# cleanup fails if anything was written there.  Wine leaves its server and
# services running; had they inherited a test's output pipes, CTest would
# wait for them, so setup starts them once, detached from every output,
# and cleanup stops them.  A new prefix takes ten seconds or more.
#
# run starts a program as a user would: Wine starts a server of its own if
# none runs, and stops it with the program.  test starts it under the one
# persistent server of setup and fails if that server is not the one that
# runs, before or after the program: a start that brings up a server of
# its own is slow and was seen to fail now and then.  Setup writes the
# server's process id and start time into PREFIX.server.
# PREFIX.tmp is the tests' scratch folder (driver.sh --scratch): the server holds a
# program's working folder for a while after the program ends, and one
# removed at once made the next start fail now and then, so the tests leave
# those folders there, empty, and cleanup removes them once the server is
# stopped.
#
# Wine's own messages are off but, with test, its errors (err class), so
# that a start that fails says why; NUMTABLES_WINE_TRACE=CHANNELS
# (+loaddll, say) turns on its trace of those channels.  Wine writes both
# on the program's standard error, where driver.sh sets them apart.  The
# program never sees the variable.  Wine needs nothing else from the
# caller's environment: it runs from an empty one (env -i).

set -u
usage() {
	echo "usage: wine.sh setup|cleanup PREFIX, or wine.sh run|test PREFIX PROGRAM [ARG ...]" >&2
	exit 2
}
[ $# -ge 2 ] || usage
step=$1 prefix=$2
shift 2
# Debian's wine64 installs its launcher outside PATH.
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
server=$(dirname "$wine")/wineserver
[ -x "$wine" ] && [ -x "$server" ] || {
	echo "wine.sh: no Wine: apt-get install wine64" >&2
	exit 1
}
case $prefix in /*) ;; *) prefix=$PWD/$prefix ;; esac
home=$prefix.home log=$prefix.log
debug=-all
[ "$step" != test ] || debug=-all,err+all
WINEPREFIX=$prefix WINEDEBUG=$debug${NUMTABLES_WINE_TRACE:+,$NUMTABLES_WINE_TRACE}
WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
unset NUMTABLES_WINE_TRACE
HOME=$home XDG_CONFIG_HOME=$home XDG_DATA_HOME=$home XDG_CACHE_HOME=$home XDG_STATE_HOME=$home
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
export HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
# Wine turns Unix paths into Windows ones by the locale's character set: in
# the C locale it cannot open a program whose path is not ASCII.
case ${LC_ALL:-${LC_CTYPE:-${LANG:-}}} in
*[Uu][Tt][Ff]-8* | *[Uu][Tt][Ff]8*) ;;
*)
	LC_ALL=C.UTF-8
	export LC_ALL
	;;
esac

# started PID: when the process began, in clock ticks since boot.
started() { sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d ' ' -f 20; }
# servers: "PID START" of each persistent server of the prefix.
servers() {
	for proc in /proc/[0-9]*; do
		case $(readlink "$proc/exe" 2>/dev/null) in */wineserver*) ;; *) continue ;; esac
		tr '\0' '\n' <"$proc/environ" 2>/dev/null |
			grep -qxF "WINEPREFIX=$prefix" || continue
		tr '\0' ' ' <"$proc/cmdline" | grep -q ' -p $' || continue
		echo "${proc#/proc/} $(started "${proc#/proc/}")"
	done
}
# same_server: whether the server of setup still runs.
same_server() {
	read -r pid start 2>/dev/null <"$prefix.server" && [ "$(started "$pid")" = "$start" ]
}
lost_server="wine.sh: the Wine server of setup is not running for $prefix"
lost_start='err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: '
lost_start="${lost_start}[0-9a-f]{8}"

case $step in
setup)
	[ $# = 0 ] || usage
	# The prefix's code pages follow the locale it is made in.
	LC_ALL=C.UTF-8
	mkdir -p "$prefix" || exit 1
	rm -rf "$home" "$prefix.tmp" "$prefix.server" && mkdir "$home" "$prefix.tmp" || exit 1
	# A server left over from an interrupted run would never end: stop it.
	# wineserver -p fails while a server runs, hence the wait before it.
	"$server" -k >"$log" 2>&1 </dev/null
	if "$wine" wineboot --init >>"$log" 2>&1 </dev/null &&
		"$server" -w >>"$log" 2>&1 </dev/null &&
		"$server" -p >>"$log" 2>&1 </dev/null &&
		"$wine" wineboot >>"$log" 2>&1 </dev/null &&
		servers >"$prefix.server" && [ "$(wc -l <"$prefix.server")" = 1 ]; then
		echo "Wine prefix ready: $prefix, server $(cut -d ' ' -f 1 "$prefix.server")"
	else
		echo "Wine's persistent servers for $prefix:" >>"$log"
		cat "$prefix.server" >>"$log"
		rm -f "$prefix.server"
		echo "Wine could not prepare $prefix; its log:"
		cat "$log"
		exit 1
	fi
	;;
cleanup)
	[ $# = 0 ] || usage
	fail=0
	same_server || {
		echo "FAIL: $lost_server any more"
		fail=1
	}
	"$server" -k >>"$log" 2>&1 </dev/null
	"$server" -w >>"$log" 2>&1 </dev/null
	echo "Wine server stopped"
	rm -rf "$prefix.tmp" "$prefix.server"
	if [ -n "$(ls -A "$home")" ]; then
		echo "FAIL: Wine wrote into its home, $home:"
		find "$home" -mindepth 1 | head -n 20
		fail=1
	else
		echo "Nothing written into $home"
	fi
	exit $fail
	;;
run)
	[ $# -ge 1 ] || usage
	mkdir -p "$home" || exit 1
	exec "$wine" "$@"
	;;
test)
	[ $# -ge 1 ] || usage
	same_server || {
		echo "$lost_server: wine.sh setup starts it" >&2
		exit 1
	}
	# Now and then (once in some thousands of starts, more often under
	# load) Wine's start-up finds the fixed address of the shared user data
	# (0x7ffe0000) already taken and exits 1 with this one line, before
	# the program's image is even mapped: that start, and no other failure,
	# is tried once more, and said so on standard error (which driver.sh
	# sets apart and shows).  The program's standard error goes to a file of
	# the scratch folder first, to be told apart, then where it was meant.
	err=$(mktemp -p "$prefix.tmp") || exit 1
	for attempt in 1 2; do
		"$wine" "$@" 2>"$err"
		status=$?
		[ "$attempt,$status" = 1,1 ] && grep -qxE "$lost_start" "$err" &&
			[ "$(wc -l <"$err")" = 1 ] || break
		echo "wine.sh: Wine did not start the program ($(cat "$err")): once more" >&2
	done
	cat "$err" >&2
	rm -f "$err"
	same_server || {
		echo "$lost_server any more" >&2
		exit 1
	}
	exit $status
	;;
*) usage ;;
esac
