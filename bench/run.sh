#!/usr/bin/env bash
# Measures what each program costs against the physical limit and against
# what a user could run instead, with public tools only:
#   hyperfine                  whole-process time, as the median of
#                              alternated comparisons with the floor
#   valgrind --tool=callgrind  user-space instructions: the stable figure
#   strip, stat                the stripped size of a binary
#   strace                     system calls, and the writes among them
# Columns: the `portable` build (static, musl), the `release` build (the
# platform's toolchain, dynamic: the kind of build the .deb holds), cat
# reading the program's expected output in the C.UTF-8 and in the C
# locale, and the floor (floor.c: a static musl program that writes the
# precomputed bytes with one write(2)).  Prints a Markdown table, checks the
# targets below and exits 1 if one is missed.  See bench/README.md.
#
# usage: bench/run.sh            (from anywhere; builds what it measures)
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C

for tool in valgrind hyperfine strace strip cmake ninja clang ld.lld; do
	command -v "$tool" >/dev/null || {
		echo "bench: $tool is missing; on Debian: apt-get install valgrind" \
		    "hyperfine strace binutils cmake ninja-build clang lld musl-dev libc++-dev" >&2
		exit 2
	}
done

# Targets for the portable build.
target_time=1.15       # median time ÷ the floor's
target_cat=0.30        # instructions ÷ cat's in the C locale
target_size=32768      # stripped bytes
# Time is noisy on a shared machine, so a time ratio is the median of
# `rounds` comparisons, each `runs` runs of both commands, the order
# alternating from one round to the next.  A missed time target is measured
# again, up to `attempts` times in all: noise rarely misses thrice, a real
# regression always does.
rounds=11 runs=150 attempts=3

work=build/bench
mkdir -p "$work"
echo "building the portable and release builds and the floors..." >&2
for preset in portable release; do
	cmake --preset $preset >/dev/null
	cmake --build --preset $preset >/dev/null
done
cmake -S bench -B "$work/floor" -G Ninja --toolchain "$PWD/cmake/musl-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DCMAKE_C_FLAGS="-Wall -Wextra -Wpedantic -Wconversion" >/dev/null
cmake --build "$work/floor" >/dev/null

columns=(portable release cat cat-c floor)
declare -A locale=([portable]=C.UTF-8 [release]=C.UTF-8 [cat]=C.UTF-8 [cat-c]=C [floor]=C.UTF-8)

values() { local -n t=$1; local c; for c in "${columns[@]}"; do echo "${t[$c]}"; done; }
row() { printf '| %s | %s |' "$1" "$2"; shift 2; printf ' %s |' "$@"; echo; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }
instructions() {
	valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
	    sed -n 's/.*Collected : //p'
}
# time_ratio LOCALE COMMAND FLOOR: COMMAND's median time ÷ FLOOR's, the
# median over the rounds.
time_ratio() {
	local round first second
	for round in $(seq "$rounds"); do
		if [ $((round % 2)) = 1 ]; then first=$2 second=$3; else first=$3 second=$2; fi
		LC_ALL=$1 hyperfine -N --style none --warmup 10 --runs "$runs" \
		    --export-csv "$dir/times.csv" "$first" "$second" >/dev/null 2>&1
		awk -F, -v c="$2" -v f="$3" 'NR > 1 { m[$1] = $4 }
		    END { printf "%.4f\n", m[c] / m[f] }' "$dir/times.csv"
	done | sort -n | awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] }'
}

# check FIGURE VALUE TARGET: one of the portable build's targets.
check() {
	if at_most "$2" "$3"; then
		targets+=("$program: portable $1 $2 (target ≤ $3)")
	else
		missed=1
		targets+=("MISSED: $program: portable $1 $2 (target ≤ $3)")
	fi
}

echo "| program | figure | portable | release | cat | cat, C locale | floor |"
echo "|---|---|---:|---:|---:|---:|---:|"
missed=0
targets=()
for program in binomrows fibline; do
	expected=$PWD/tests/expected/$program.out
	dir=$work/$program
	mkdir -p "$dir"
	cat=$(command -v cat)
	declare -A cmd=(
		[portable]="$PWD/build/portable/bin/$program"
		[release]="$PWD/build/release/bin/$program"
		[cat]="$cat $expected"
		[cat-c]="$cat $expected"
		[floor]="$PWD/$work/floor/floor-$program"
	)
	declare -A ir=() size=() calls=() writes=() speed=()
	for c in "${columns[@]}"; do
		# Each command is words without spaces, run in its own locale.
		# shellcheck disable=SC2206
		words=(${cmd[$c]})
		LC_ALL=${locale[$c]} "${words[@]}" | cmp -s - "$expected" || {
			echo "bench: $c does not print $program's output" >&2; exit 1; }
		ir[$c]=$(LC_ALL=${locale[$c]} instructions "${words[@]}")
		LC_ALL=${locale[$c]} strace -qq -o "$dir/trace" "${words[@]}" >/dev/null
		calls[$c]=$(grep -vc '^+++' "$dir/trace")
		writes[$c]=$(grep -Ec '^(write|writev)\(1,' "$dir/trace")
		if [ "${c%-c}" = cat ]; then
			size[$c]="–"  # a dynamic program: its libraries count too
		else
			strip -o "$dir/stripped" "${words[0]}"
			size[$c]=$(stat -c %s "$dir/stripped")
		fi
		if [ "$c" = floor ]; then
			speed[$c]=1.00
		else
			speed[$c]=$(time_ratio "${locale[$c]}" "${cmd[$c]}" "${cmd[floor]}")
		fi
	done
	attempt=1
	while ! at_most "${speed[portable]}" "$target_time" && [ $attempt -lt $attempts ]; do
		attempt=$((attempt + 1))
		echo "bench: $program portable ÷ floor = ${speed[portable]}; measuring again ($attempt of $attempts)" >&2
		speed[portable]=$(time_ratio C.UTF-8 "${cmd[portable]}" "${cmd[floor]}")
	done

	declare -A vs_cat=()
	for c in "${columns[@]}"; do vs_cat[$c]=$(ratio "${ir[$c]}" "${ir[cat-c]}"); done
	# shellcheck disable=SC2046 # one word a figure
	{
		row "$program" "median time ÷ floor (hyperfine)" $(values speed)
		row "" "instructions (callgrind)" $(values ir)
		row "" "instructions ÷ cat, C locale" $(values vs_cat)
		row "" "stripped size (bytes)" $(values size)
		row "" "system calls (strace)" $(values calls)
		row "" "writes (strace)" $(values writes)
	}

	check "time ÷ floor" "${speed[portable]}" "$target_time"
	check "instructions ÷ cat, C locale" "${vs_cat[portable]}" "$target_cat"
	check "stripped size" "${size[portable]}" "$target_size"
	unset cmd ir size calls writes speed vs_cat
done
echo
printf '%s\n' "${targets[@]}"
exit $missed
