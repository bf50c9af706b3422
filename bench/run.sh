#!/usr/bin/env bash
# Measures each program's cost, prints a Markdown table, and exits 1 if a
# target of the portable builds is missed: bench/README.md says what and how.
#
# usage: bench/run.sh [--update | --deterministic]
#   --update         also writes the table into bench/README.md
#   --deterministic  the figures that are the same on every run only, and
#                    their targets: no time (CI's, on a machine shared with
#                    other work)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
cd "$top"
export LC_ALL=C
update=false deterministic=false
case ${1:-} in
--update) update=true ;;
--deterministic) deterministic=true ;;
esac

# The static Linux builds: the archive presets (each has its PRESET-archive
# build preset) whose toolchain file is cmake/musl-PROCESSOR.cmake.  The one
# for this processor is measured in full, the others (run under qemu) for
# size.
command -v cmake >/dev/null || {
	echo "bench: cmake is missing" >&2
	exit 2
}
native='' others=() emulators=()
for preset in $(cmake --list-presets=build | sed -n 's/^  "\(.*\)-archive".*/\1/p'); do
	cmake --preset "$preset" >/dev/null
	toolchain=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "build/$preset/CMakeCache.txt")
	case $toolchain in
	*/cmake/musl-"$(uname -m)".cmake) native=$preset ;;
	*/cmake/musl-*.cmake)
		processor=${toolchain##*/musl-}
		others+=("$preset")
		emulators+=("qemu-${processor%.cmake}-static")
		;;
	esac
done
[ -n "$native" ] || {
	echo "bench: no archive preset builds with cmake/musl-$(uname -m).cmake" >&2
	exit 2
}
declare -A emulator=()
for i in "${!others[@]}"; do
	emulator[${others[$i]}]=${emulators[$i]}
done

for tool in valgrind hyperfine strace llvm-strip ninja clang ld.lld "${emulators[@]}"; do
	if ! command -v "$tool" >/dev/null; then
		echo "bench: $tool is missing: bench/README.md lists what to install" >&2
		exit 2
	fi
done

target_cat=0.30               # portable: instructions ÷ cat's in the C locale
target_calls=10               # portable: system calls, all told
target_time=1.50              # portable: median time ÷ the floor's
rounds=11 runs=150 attempts=3 # time ratios: how, in bench/README.md

work=$top/build/bench
mkdir -p "$work"
echo "building the $native, ${others[*]} and release builds and the floors..." >&2
for preset in "$native" "${others[@]}" release; do
	cmake --preset "$preset" >/dev/null
	cmake --build --preset "$preset" >/dev/null
done
# The floors start as the native preset's programs do: its toolchain.
toolchain=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$top/build/$native/CMakeCache.txt")
cmake -S "$here" -B "$work/floor" -G Ninja --toolchain "$toolchain" \
	-DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
	-DCMAKE_C_FLAGS="-Wall -Wextra -Wpedantic -Wconversion" >/dev/null
cmake --build "$work/floor" >/dev/null

columns=("$native" release cat cat-c floor "${others[@]}")
declare -A locale=([$native]=C.UTF-8 [release]=C.UTF-8 [cat]=C.UTF-8 ["cat-c"]=C [floor]=C.UTF-8)

values() {
	local -n t=$1
	local c
	for c in "${columns[@]}"; do echo "${t[$c]:-–}"; done
}
row() {
	printf '| %s | %s |' "$1" "$2"
	shift 2
	printf ' %s |' "$@"
	echo
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }
# argv COLUMN: the column's command, in the array argv.
argv() {
	if [ "${1%-c}" = cat ]; then
		argv=(cat "$expected")
	else
		argv=("${binary[$1]}")
	fi
}
# run COLUMN TOOL...: the column's command, in its locale, behind TOOL.
run() {
	argv "$1"
	LC_ALL=${locale[$1]} "${@:2}" "${argv[@]}"
}
# time_ratio COLUMN: its median time ÷ the floor's.  The commands are
# quoted for hyperfine, which splits them as a shell would.
time_ratio() {
	local column=$1 round command floor
	argv "$column"
	command=$(printf "'%s' " "${argv[@]}")
	floor="'${binary[floor]}'"
	for round in $(seq "$rounds"); do
		if [ $((round % 2)) = 1 ]; then
			set -- -n program "$command" -n floor "$floor"
		else
			set -- -n floor "$floor" -n program "$command"
		fi
		LC_ALL=${locale[$column]} hyperfine -N --style none --warmup 10 --runs "$runs" \
			--export-csv "$dir/times.csv" "$@" >/dev/null 2>&1
		awk -F, 'NR > 1 { m[$1] = $4 } END { printf "%.4f\n", m["program"] / m["floor"] }' \
			"$dir/times.csv"
	done | sort -n | awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] }'
}
# check FIGURE VALUE TARGET
check() {
	local mark=''
	at_most "$2" "$3" || {
		missed=1
		mark='MISSED: '
	}
	targets+=("$mark$program: $1 $2 (target ≤ $3)")
}

table=$work/table.md
{
	printf '| program | figure | %s | release | cat | cat, C locale | floor |' "$native"
	for preset in "${others[@]}"; do printf ' %s |' "$preset"; done
	printf '\n|---|---|---:|---:|---:|---:|---:|'
	for preset in "${others[@]}"; do printf -- '---:|'; done
	echo
} >"$table"
missed=0
targets=()
mapfile -t programs < <(grep -v '^#' "$top/programs.txt")
for program in "${programs[@]}"; do
	expected=$top/tests/expected/$program.out
	dir=$work/$program
	mkdir -p "$dir"
	declare -A binary=(
		[release]="$top/build/release/bin/$program"
		[floor]="$work/floor/floor-$program"
	)
	for preset in "$native" "${others[@]}"; do
		binary[$preset]=$top/build/$preset/bin/$program
	done
	declare -A ir=() size=() calls=() writes=() speed=() vs_cat=()
	# shellcheck disable=SC2034 # values() reads the figures by name
	for c in "${columns[@]}"; do
		if [ -n "${emulator[$c]:-}" ]; then
			"${emulator[$c]}" "${binary[$c]}" >"$dir/output"
		else
			run "$c" >"$dir/output"
		fi
		if ! cmp -s "$dir/output" "$expected"; then
			echo "bench: $c does not print $program's output" >&2
			exit 1
		fi
		# Only this processor's programs run natively, to be counted.
		if [ -z "${emulator[$c]:-}" ]; then
			ir[$c]=$(run "$c" valgrind --tool=callgrind --callgrind-out-file=/dev/null \
				2>&1 >/dev/null | sed -n 's/.*Collected : //p')
			run "$c" strace -qq -o "$dir/trace" >/dev/null
			calls[$c]=$(grep -vc '^+++' "$dir/trace")
			writes[$c]=$(grep -Ec '^(write|writev)\(1,' "$dir/trace")
		fi
		# cat is dynamic: its libraries would count too, so no size.
		if [ "${c%-c}" != cat ]; then
			llvm-strip -o "$dir/stripped" "${binary[$c]}"
			size[$c]=$(stat -c %s "$dir/stripped")
		fi
	done
	for c in "${columns[@]}"; do
		[ -z "${ir[$c]:-}" ] || vs_cat[$c]=$(ratio "${ir[$c]}" "${ir["cat-c"]}")
	done
	speed[floor]=1.00
	for c in "$native" release cat cat-c; do
		$deterministic || speed[$c]=$(time_ratio "$c")
	done
	attempt=1
	while ! $deterministic && ! at_most "${speed[$native]}" "$target_time" &&
		[ $attempt -lt $attempts ]; do
		attempt=$((attempt + 1))
		echo "bench: $program $native ÷ floor = ${speed[$native]};" \
			"measuring again ($attempt of $attempts)" >&2
		speed[$native]=$(time_ratio "$native")
	done

	# shellcheck disable=SC2046 # one word a figure
	{
		row "$program" "instructions (callgrind)" $(values ir)
		row "" "instructions ÷ cat, C locale" $(values vs_cat)
		row "" "system calls (strace)" $(values calls)
		row "" "writes (strace)" $(values writes)
		row "" "stripped size (bytes)" $(values size)
		row "" "median time ÷ floor (hyperfine)" $(values speed)
	} >>"$table"

	check "$native instructions ÷ cat, C locale" "${vs_cat[$native]}" "$target_cat"
	check "$native system calls" "${calls[$native]}" "$target_calls"
	$deterministic || check "$native median time ÷ floor" "${speed[$native]}" "$target_time"
	unset binary ir size calls writes speed vs_cat
done
cat "$table"
echo
printf '%s\n' "${targets[@]}"

# The table between the markers in bench/README.md, with when and where.
if $update; then
	{
		echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores, $(uname -m), with clang" \
			"$(clang -dumpversion), musl" \
			"$(dpkg-query -W -f '${Version}' musl-dev | sed 's/-.*//')" \
			"and $(getconf GNU_LIBC_VERSION) by \`bench/run.sh --update\`:"
		echo
		cat "$table"
	} >"$work/results.md"
	awk -v results="$work/results.md" '
	    /^<!-- results -->$/ {
	        print; while ((getline line < results) > 0) print line; skip = 1; next
	    }
	    /^<!-- end of results -->$/ { skip = 0 }
	    !skip' "$here/README.md" >"$work/README.md"
	cp "$work/README.md" "$here/README.md"
	echo "bench/README.md updated" >&2
fi
exit $missed
