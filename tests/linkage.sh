#!/bin/sh
# Checks that a built program needs nothing beyond its system to run.
#
# usage: linkage.sh OBJDUMP PROGRAM windows
#          a 64-bit (PE32+) console executable that imports KERNEL32.dll
#          and msvcrt.dll alone, which every Windows has, and none of the
#          compiler's DLLs, such as libstdc++, libgcc or libwinpthread.
#        linkage.sh OBJDUMP PROGRAM static
#          an ELF executable with no program interpreter and no shared
#          library: it runs on any Linux of its architecture.
#        linkage.sh OBJDUMP PROGRAM libc
#          an ELF executable that needs the C library and no other shared
#          library: libstdc++, libm or libgcc_s would only slow its start.

set -u
LC_ALL=C
export LC_ALL
usage() { echo "usage: linkage.sh OBJDUMP PROGRAM windows|static|libc" >&2; exit 2; }
[ $# = 3 ] || usage

headers=$("$1" -p "$2") || { echo "FAIL: $1 cannot read $2"; exit 1; }
fail=0
bad() { echo "FAIL: $*"; fail=1; }

case $3 in
windows)
	echo "$headers" | grep -q '^Magic[[:space:]]*020b' ||
		bad "not a 64-bit (PE32+) executable"
	echo "$headers" | grep -q '^Subsystem[[:space:]]*00000003' ||
		bad "not a console (Windows CUI) program"
	dlls=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p')
	[ -n "$dlls" ] || bad "no imported DLL found"
	for dll in $dlls; do
		case $(echo "$dll" | tr '[:upper:]' '[:lower:]') in
		kernel32.dll | msvcrt.dll)
			echo "imports $dll" ;;
		*) bad "imports $dll: only KERNEL32.dll and msvcrt.dll may be imported" ;;
		esac
	done ;;
static | libc)
	echo "$headers" | grep -q 'file format elf' || bad "not an ELF executable"
	needed=$(echo "$headers" | sed -n 's/^[[:space:]]*NEEDED[[:space:]]*//p')
	if [ "$3" = static ]; then
		! echo "$headers" | grep -q '^[[:space:]]*INTERP' ||
			bad "has a program interpreter: it is dynamically linked"
		[ -z "$needed" ] || bad "needs shared libraries: $(echo "$needed" | tr '\n' ' ')"
		[ $fail = 1 ] || echo "statically linked"
	else
		[ -n "$needed" ] || bad "needs no shared library: not a dynamic build"
		for lib in $needed; do
			case $lib in
			libc.so.*) echo "needs $lib" ;;
			*) bad "needs $lib besides the C library" ;;
			esac
		done
	fi ;;
*) usage ;;
esac
exit $fail
