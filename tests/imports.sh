#!/bin/sh
# Checks that a Windows build of a program runs on a bare Windows: a 64-bit
# (PE32+) console executable that imports only Windows' own DLLs, KERNEL32
# and the C runtime (msvcrt or the api-ms-win-crt set), and no DLL of the
# compiler's such as libstdc++, libgcc or libwinpthread.
#
# usage: imports.sh OBJDUMP PROGRAM.exe

set -u
LC_ALL=C
export LC_ALL
[ $# = 2 ] || { echo "usage: imports.sh OBJDUMP PROGRAM.exe" >&2; exit 2; }

headers=$("$1" -p "$2") || { echo "FAIL: $1 cannot read $2"; exit 1; }
fail=0
echo "$headers" | grep -q '^Magic[[:space:]]*020b' ||
	{ echo "FAIL: not a 64-bit (PE32+) executable"; fail=1; }
echo "$headers" | grep -q '^Subsystem[[:space:]]*00000003' ||
	{ echo "FAIL: not a console (Windows CUI) program"; fail=1; }

dlls=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$dlls" ] || { echo "FAIL: no imported DLL found"; fail=1; }
for dll in $dlls; do
	case $(echo "$dll" | tr '[:upper:]' '[:lower:]') in
	kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll)
		echo "imports $dll" ;;
	*) echo "FAIL: imports $dll, which a bare Windows does not have"; fail=1 ;;
	esac
done
exit $fail
