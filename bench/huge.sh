#!/bin/bash
# huge.sh - builds and reads automata past 2^31: addresses beyond 32 bits, more than 2^31 words.
#
#   bench/huge.sh [build-dir]    (default: build; must be a Release build without sanitizers)
#
# Not part of make check: it takes minutes, some 7 GB of memory and a few GB of disk. Compiles
# bench/huge_words.cc with the build's compiler and pipes its lists straight into the builder:
#   five   some 432.6 million words of five letters over 61 letters, byte-sorted, a fixed half of
#          all of them: about 433 million arcs, a file of some 2.7 GB with goto fields of 5 bytes;
#          kez_build, and with HUGE_UBUILD=1 kez_ubuild too
#   eight  all 15^8 = 2,562,890,625 words of eight letters over a-o: kez_build -N, a tiny automaton
#          whose word counts pass 2^31
# For each: the time of the generator alone, the builder's wall time and peak RSS (GNU time), the
# file size and header, then lookups of the first, middle and last word of the list: with kez_spell
# for five (with load time and peak RSS), with kez_hash -N and -W for eight (their numbers).
# Installs GNU time from Debian when it is missing. Files go to $TMPDIR/kez_bench_huge.
set -euo pipefail
. "$(dirname "$0")/common.sh"

build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
release_build "$build" kez_build kez_ubuild kez_spell kez_hash
need_packages time

work=${TMPDIR:-/tmp}/kez_bench_huge
mkdir -p "$work"
"$compiler" -O2 -std=c++20 -o "$work/huge_words" "$here/huge_words.cc"

echo "machine:  $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) CPUs online, $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) of memory; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "compiler: $compiler ($("$compiler" --version | head -1))"
echo "build:    $type, sanitizers ${sanitize:-OFF}"
echo "disk:     $(df -h "$work" | awk 'NR == 2 { print $4 }') free under $work"
echo

# run_timed NAME COMMAND: one run of a shell command under GNU time; prints the wall time and the
# peak RSS of the last command of its pipeline, and sets wall and peak.
run_timed() {
  /usr/bin/time -f '%e %M' -o "$work/time" bash -c "$2" || fail "$1 failed: $2"
  read -r wall peak < "$work/time"
  printf '  %-34s %9.1f s  %10d kB peak RSS\n' "$1" "$wall" "$peak"
}
# header FILE: the file's size and the goto and entry lengths of its header.
header() {
  local byte
  byte=$(od -An -tu1 -j7 -N1 "$1" | tr -d ' ')
  printf '  %-34s %d bytes, goto length %d, entry length %d\n' "$(basename "$1")" "$(stat -c %s "$1")" \
    $((byte & 15)) $((byte >> 4))
}

mapfile -t five < <("$work/huge_words" five samples)
echo "list five: ${five[0]} words of 5 letters over 61 letters, byte-sorted ($((${five[0]} * 6)) bytes)"
run_timed "huge_words five > /dev/null" "$work/huge_words five > /dev/null"
run_timed "huge_words five | kez_build" "$work/huge_words five | $bin/kez_build -o $work/five.kez"
header "$work/five.kez"
if [ "${HUGE_UBUILD:-0}" = 1 ]; then
  run_timed "huge_words five | kez_ubuild" "$work/huge_words five | $bin/kez_ubuild -o $work/five.u.kez"
  header "$work/five.u.kez"
  rm -f "$work/five.u.kez"
fi
printf '%s\n%s\n%s\nyyyyz\n' "${five[1]}" "${five[2]}" "${five[3]}" > "$work/five.lookups"
run_timed "kez_spell, 4 words" "$bin/kez_spell -d $work/five.kez < $work/five.lookups > $work/five.spell"
sed 's/^/    /' "$work/five.spell"
run_timed "kez_spell, load only" "$bin/kez_spell -d $work/five.kez < /dev/null > /dev/null"
rm -f "$work/five.kez"
echo

mapfile -t eight < <("$work/huge_words" eight samples)
last=$((${eight[0]} - 1)) middle=$((${eight[0]} / 2))
echo "list eight: ${eight[0]} words of 8 letters over a-o, byte-sorted ($((${eight[0]} * 9)) bytes)"
run_timed "huge_words eight > /dev/null" "$work/huge_words eight > /dev/null"
run_timed "huge_words eight | kez_build -N" "$work/huge_words eight | $bin/kez_build -N -o $work/eight.kez"
header "$work/eight.kez"
printf '%s\n%s\n%s\n' "${eight[1]}" "${eight[2]}" "${eight[3]}" > "$work/eight.words"
printf '0\n%s\n%s\n%s\n' "$middle" "$last" "$((last + 1))" > "$work/eight.numbers"
"$bin/kez_hash" -N -d "$work/eight.kez" < "$work/eight.words" > "$work/eight.n"
"$bin/kez_hash" -W -d "$work/eight.kez" < "$work/eight.numbers" > "$work/eight.w"
echo "  kez_hash -N (first, middle, last):"
sed 's/^/    /' "$work/eight.n"
echo "  kez_hash -W:"
sed 's/^/    /' "$work/eight.w"
expected_n=$(printf '%s: 0\n%s: %s\n%s: %s\n' "${eight[1]}" "${eight[2]}" "$middle" "${eight[3]}" "$last")
expected_w=$(printf '0: %s\n%s: %s\n%s: %s\n%s: *not found*\n' "${eight[1]}" "$middle" "${eight[2]}" "$last" \
  "${eight[3]}" "$((last + 1))")
[ "$(cat "$work/eight.n")" = "$expected_n" ] || fail "kez_hash -N gives other numbers"
[ "$(cat "$work/eight.w")" = "$expected_w" ] || fail "kez_hash -W gives other words"
echo "  numbers: as expected"
