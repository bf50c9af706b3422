# Sourced by driver.sh: its options, the locale its own tools run in, and
# what a case does when it cannot run.
# shellcheck shell=sh

# The scripts' own tools work in the C locale; the program and its
# emulator run in the caller's (Wine needs a UTF-8 one to open a program
# whose path is not ASCII): in_caller_locale COMMAND ... runs it there.
caller_lc_all=${LC_ALL-}
[ -n "${LC_ALL+set}" ] || caller_lc_all='unset'
LC_ALL=C
export LC_ALL
in_caller_locale() (
	if [ "$caller_lc_all" = unset ]; then unset LC_ALL; else LC_ALL=$caller_lc_all; fi
	"$@"
)

# parse_options NAME... -- ARG ...: each --NAME VALUE of the arguments,
# for a NAME of the list, sets the variable NAME (a dash in it as an
# underscore); --strict sets strict=true.  The arguments end at --, and
# the caller shifts away the first $parsed of them.
strict=false
parse_options() {
	names=
	while [ "$1" != -- ]; do
		names="$names $1"
		shift
	done
	shift
	parsed=0
	while [ $# -gt 0 ]; do
		case $1 in
		--)
			parsed=$((parsed + 1))
			return 0
			;;
		--strict)
			strict=true
			shift
			parsed=$((parsed + 1))
			continue
			;;
		esac
		name=${1#--}
		case " $names " in
		*" $name "*) [ $# -ge 2 ] || {
			echo "$0: $1 needs a value" >&2
			exit 2
		} ;;
		*)
			echo "$0: unknown option $1" >&2
			exit 2
			;;
		esac
		eval "$(echo "$name" | tr - _)=\$2"
		shift 2
		parsed=$((parsed + 2))
	done
}

# skip REASON: the case means nothing here; its status 77 is a skip to
# CTest outside strict mode, a failure in it (tests/CMakeLists.txt).
# cannot REASON: this machine lacks what the case needs, which strict mode
# does not let pass.
skip() {
	echo "skipped: $1"
	exit 77
}
cannot() {
	if $strict; then
		echo "FAIL (strict): $1"
		exit 1
	fi
	skip "$1"
}
