# shellcheck shell=bash disable=SC2034 # proxy and proxy_pid are the sourcing script's
# The apt proxy through which the chroots fetch (piuparts's base in
# .ci/packages, the clean rooms): apt-cacher-ng on 127.0.0.1:3142, shared by
# whichever script finds it running.  Sourced by bash scripts that define
# fail().
#
# start_proxy LOG: listening on $proxy, started here (its output in LOG)
# unless it already was; proxy_pid is the process to end at exit, or empty.
proxy=http://127.0.0.1:3142
proxy_pid=''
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
