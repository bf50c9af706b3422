#!/bin/sh
# Prepares, or ends, the Wine prefix ($WINEPREFIX) that the Windows build's
# tests run in.
#
# usage: wine.sh setup WINE WINESERVER
#        wine.sh cleanup WINE WINESERVER
#
# Wine leaves background processes (its server and services) behind.  Had
# they inherited a test's output pipes, CTest would wait for them: a test
# takes seconds instead of milliseconds, or hangs.  So setup starts them
# here, once, with every descriptor on a log file, and the tests then find
# them running.  Creating a new prefix takes ten seconds or more.
#
# Wine's first start in a prefix runs its menu builder, which writes menus
# and desktop entries into the user's home.  Here it is off, and Wine's
# HOME and XDG folders are $WINEPREFIX.home, which setup empties and
# cleanup finds still empty (the build's tests run with the same).

set -u
[ $# = 3 ] || { echo "usage: wine.sh setup|cleanup WINE WINESERVER" >&2; exit 2; }
wine=$2 server=$3
: "${WINEPREFIX:?WINEPREFIX must be set}"
log=$WINEPREFIX.log
home=$WINEPREFIX.home
HOME=$home XDG_CONFIG_HOME=$home XDG_DATA_HOME=$home XDG_CACHE_HOME=$home XDG_STATE_HOME=$home
export HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
case ${WINEDLLOVERRIDES-} in
*winemenubuilder.exe=d*) ;;
*) WINEDLLOVERRIDES=${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d; export WINEDLLOVERRIDES ;;
esac

case $1 in
setup)
	mkdir -p "$WINEPREFIX" || exit 1
	rm -rf "$home" && mkdir "$home" || exit 1
	# A server left over from an interrupted run would never end: stop it.
	# wineserver -p fails while a server runs, hence the wait before it.
	"$server" -k >"$log" 2>&1 </dev/null
	if "$wine" wineboot --init >>"$log" 2>&1 </dev/null &&
	    "$server" -w >>"$log" 2>&1 </dev/null &&
	    "$server" -p >>"$log" 2>&1 </dev/null &&
	    "$wine" wineboot >>"$log" 2>&1 </dev/null; then
		echo "Wine prefix ready: $WINEPREFIX"
	else
		echo "Wine could not prepare $WINEPREFIX; its log:"
		cat "$log"
		exit 1
	fi ;;
cleanup)
	"$server" -k >>"$log" 2>&1 </dev/null
	"$server" -w >>"$log" 2>&1 </dev/null
	echo "Wine server stopped"
	if [ -n "$(ls -A "$home")" ]; then
		echo "FAIL: the tests wrote into their home, $home:"
		find "$home" -mindepth 1 | head -n 20
		exit 1
	fi
	echo "Nothing written into $home" ;;
*) echo "usage: wine.sh setup|cleanup WINE WINESERVER" >&2; exit 2 ;;
esac
