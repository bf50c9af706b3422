#!/usr/bin/env bash
# Measures what each program costs against what a user could run instead
# (cat reading the program's expected output) and against the floor (a
# static program that writes the precomputed bytes with one write(2), see
# floor.c), with public tools only:
#   valgrind --tool=callgrind  user-space instructions: the stable figure
#   hyperfine                  whole-process medians, quoted as ratios
#   strace                     system calls, and writes among them
# for the release build (static) and the default build (`cmake -S . -B
# build`, dynamic, unoptimised).  Prints a Markdown table, then checks the
# targets on instructions and exits 1 if one is missed.
#
# Every command runs in the C.UTF-8 locale, as from a user's terminal.  cat
# loads the locale's data at start and the two programs do not; the column
# "cat, C locale" shows cat without that work.
#
# usage: bench/run.sh            (from anywhere; builds what it measures)
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C

for tool in valgrind hyperfine strace cc cmake ninja; do
	command -v "$tool" >/dev/null || {
		echo "bench: $tool is missing; on Debian:" \
		    "apt-get install valgrind hyperfine strace gcc cmake ninja-build" >&2
		exit 2
	}
done

work=build/bench
mkdir -p "$work"
echo "building the release and default builds and the floors..." >&2
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
cmake -S . -B "$work/default" -G Ninja -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/default" >/dev/null

# Targets: release instructions at most this many times cat's, and at most
# this many times the floor's (binomrows makes 55 formatted writes,
# fibline 20, where the floor makes none).
target_cat=0.30
declare -A target_floor=([binomrows]=1.90 [fibline]=1.40)
columns=(release default cat cat-c floor)
declare -A locale=([release]=C.UTF-8 [default]=C.UTF-8 [cat]=C.UTF-8 [cat-c]=C [floor]=C.UTF-8)

# values TABLE: the table's figure for each column; ratios TABLE COLUMN:
# each column's figure divided by COLUMN's.
values() { local -n t=$1; local c; for c in "${columns[@]}"; do echo "${t[$c]}"; done; }
ratios() {
	local -n t=$1
	local c
	for c in "${columns[@]}"; do ratio "${t[$c]}" "${t[$2]}"; echo; done
}
row() { printf '| %s | %s |' "$1" "$2"; shift 2; printf ' %s |' "$@"; echo; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }
instructions() {
	valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
	    sed -n 's/.*Collected : //p'
}

echo "| program | figure | release | default build | cat | cat, C locale | floor |"
echo "|---|---|---:|---:|---:|---:|---:|"
missed=0
targets=()
for program in binomrows fibline; do
	expected=$PWD/tests/expected/$program.out
	dir=$work/$program
	mkdir -p "$dir"
	{
		printf 'static const unsigned char output[] = {'
		od -An -tx1 -v "$expected" | sed 's/ \([0-9a-f][0-9a-f]\)/0x\1,/g' | tr -d '\n'
		printf '};\n'
	} >"$dir/bytes.h"
	cc -O2 -static -I"$dir" bench/floor.c -o "$dir/floor"

	declare -A cmd=(
		[release]="$PWD/build/release/bin/$program"
		[default]="$PWD/$work/default/bin/$program"
		[cat]="$(command -v cat) $expected"
		[cat-c]="$(command -v cat) $expected"
		[floor]="$PWD/$dir/floor"
	)
	declare -A ir=() calls=() writes=() median=()
	for c in "${columns[@]}"; do
		# Each command is words without spaces, run in its own locale.
		# shellcheck disable=SC2206
		words=(${cmd[$c]})
		LC_ALL=${locale[$c]} "${words[@]}" | cmp -s - "$expected" || {
			echo "bench: $c does not print $program's output" >&2; exit 1; }
		ir[$c]=$(LC_ALL=${locale[$c]} instructions "${words[@]}")
		LC_ALL=${locale[$c]} strace -qq -o "$dir/trace" "${words[@]}" >/dev/null
		calls[$c]=$(grep -vc '^+++' "$dir/trace")
		writes[$c]=$(grep -c '^write(' "$dir/trace")
		LC_ALL=${locale[$c]} hyperfine -N --style none --warmup 50 \
		    --min-runs 500 --export-csv "$dir/times.csv" "${cmd[$c]}" \
		    >/dev/null 2>&1
		median[$c]=$(tail -n 1 "$dir/times.csv" | cut -d, -f4)
	done

	# shellcheck disable=SC2046 # one word a figure
	{
		row "$program" "instructions (callgrind)" $(values ir)
		row "" "instructions ÷ floor" $(ratios ir floor)
		row "" "instructions ÷ cat" $(ratios ir cat)
		row "" "median time ÷ floor (hyperfine)" $(ratios median floor)
		row "" "system calls (strace)" $(values calls)
		row "" "writes (strace)" $(values writes)
	}

	vs_cat=$(ratio "${ir[release]}" "${ir[cat]}")
	vs_floor=$(ratio "${ir[release]}" "${ir[floor]}")
	at_most "$vs_cat" "$target_cat" || { missed=1; echo "MISSED: $program release ÷ cat = $vs_cat > $target_cat" >&2; }
	at_most "$vs_floor" "${target_floor[$program]}" || { missed=1; echo "MISSED: $program release ÷ floor = $vs_floor > ${target_floor[$program]}" >&2; }
	targets+=("$program: release ÷ cat $vs_cat (target ≤ $target_cat), release ÷ floor $vs_floor (target ≤ ${target_floor[$program]})")
	unset cmd ir calls writes median
done
echo
printf '%s\n' "${targets[@]}"
exit $missed
