# shellcheck shell=bash disable=SC2034 # proxy, proxy_pid, apt_limits are the sourcing script's
# The apt proxy through which the chroots fetch (piuparts's base in
# .ci/packages, the clean rooms): apt-cacher-ng on 127.0.0.1:3142, shared by
# whichever script finds it running.  Sourced by bash scripts that define
# fail().
#
# start_proxy LOG: listening on $proxy, started here (its output in LOG)
# unless it already was; proxy_pid is the process to end at exit, or empty.
proxy=http://127.0.0.1:3142
proxy_pid=''
# apt's own bounds, for every apt in a chroot (mmdebstrap's --aptopt, which
# the chroot keeps): a server that stops answering fails a download within
# its timeout, which is then tried again; apt alone would wait for ever.
# Six tries, apt waiting 1, 2, 4 ... up to 30 s before each, outlast a
# mirror's minute of trouble (three, 7 s in all, were seen to fail on a
# passing "Host not found").
apt_limits=(--aptopt='Acquire::http::Timeout "30"' --aptopt='Acquire::Retries "6"')
# apt-cacher-ng 3.7 renews an index file (InRelease) at every request, and
# two clients that ask for the same one at once can leave one of them with
# an error or waiting with no answer ("Failure to move file ... out of the
# way" in its log).  So whoever fetches the package lists through it
# (apt-get update in a chroot, mmdebstrap, piuparts) holds this lock: one
# at a time.
index_lock=/run/lock/numtables-apt-lists
# one_lister COMMAND...: COMMAND, holding the lock.
one_lister() {
	(
		flock -w 1800 9 || {
			echo "no turn at $index_lock in 1800 s" >&2
			exit 124
		}
		"$@"
	) 9>"$index_lock"
}
listening() { (: <>/dev/tcp/127.0.0.1/3142) 2>/dev/null; }
start_proxy() {
	! listening || return 0
	# Debian's mirror named, as the package's configuration may name none.
	setpriv --reuid=apt-cacher-ng --regid=apt-cacher-ng --init-groups \
		/usr/sbin/apt-cacher-ng -c /etc/apt-cacher-ng ForeGround=1 \
		'Remap-debrep=file:deb_mirror*.gz /debian ; http://deb.debian.org/debian/' \
		>"$1" 2>&1 &
	proxy_pid=$!
	for _ in $(seq 50); do listening || sleep 0.2; done
	listening || {
		cat "$1"
		fail "apt-cacher-ng does not listen on $proxy"
	}
}

# limited SECONDS WHAT COMMAND...: COMMAND, stopped (with its children) once
# it has run SECONDS; a stop fails, naming WHAT and the limit.
limited() {
	local seconds=$1 what=$2 status=0
	shift 2
	timeout --kill-after=10 "$seconds" "$@" || status=$?
	case $status in
	124 | 137)
		echo "$what: stopped at its time limit of $seconds s" >&2
		return 124
		;;
	esac
	return "$status"
}
