#!/bin/bash
# lookup.sh - times the perfect hashing of kez_hash and the completion of kez_prefix against the
# lookup tools of marisa on the same words.
#
#   bench/lookup.sh [build-dir]    (default: build; must be a Release build without sanitizers)
#
# Installs wamerican-insane (663k English words), wpolish (4.3M Polish words), marisa, hyperfine
# and time from Debian packages when they are missing. Makes byte-sorted lists (LC_ALL=C sort -u)
# under /tmp, builds the English list with kez_build -N and with marisa-build, checks that the
# outputs agree (every word gets its line number, every number its word, every prefix as many
# completions from both), and times, three runs each after one warm-up, side by side:
#   1. kez_hash -N over all words against marisa-lookup over all words;
#   2. kez_hash -W over all numbers 0 .. n-1 against marisa-reverse-lookup over the same numbers;
#   3. kez_prefix against marisa-predictive-search -n 0 (every completion) on 10,000 prefixes:
#      the first half (at least one byte) of 10,000 words drawn with a fixed seed.
#   4. the same numbering through the library's public header (kez_api_lookup, bench/api_lookup.cc,
#      linked with libkez.so): one kez::dictionary::number_of call per word, and a
#      kez::dictionary::cursor, against kez_hash -N, on the sorted list and on the same words in an
#      order drawn with a fixed seed; and the time per call of each, measured inside the program.
# Prints the machine, compiler, build type, sizes, wall times, peak RSS (GNU time) and the ratios
# with their targets: kez_hash -N at most 0.25 x marisa-lookup, kez_hash -W at most 0.3 x
# marisa-reverse-lookup, kez_prefix at most 0.6 x marisa-predictive-search, a lookup through the
# library at most 1.05 x kez_hash -N (its per-word cost); and the fixed cost of a run, kez_hash -N
# against marisa-lookup on one word each, alternated, on one core (KEZ_BENCH_CPU, default the last
# CPU), at most 2 x marisa-lookup, and kez_prefix on one word against it for each kind of automaton
# (plain, -N, -O: the check at load takes another path for -O). Then the load time of
# the wpolish automaton (built with -N): kez_hash -N on one word, against reading the file with cat
# and against kez_hash -N on an automaton of one word (the cost of starting the program).
set -euo pipefail
. "$(dirname "$0")/common.sh"

build=${1:-build}
release_build "$build" kez_build kez_hash kez_prefix kez_api_lookup
# The flags kez_hash was compiled with (the cache's default release flags may be overridden).
flags=$(sed -n 's/^CXX_FLAGS = //p' "$build/hash/CMakeFiles/kez_hash.dir/flags.make" 2>/dev/null || true)

need_packages wamerican-insane wpolish marisa hyperfine time python3

work=${TMPDIR:-/tmp}/kez_bench_lookup
mkdir -p "$work"
export LC_ALL=C
en=$work/en.sorted pl=$work/pl.sorted
[ -s "$en" ] || sort -u /usr/share/dict/american-english-insane > "$en"
[ -s "$pl" ] || sort -u /usr/share/dict/polish > "$pl"
n=$(wc -l < "$en")
"$bin/kez_build" -N -i "$en" -o "$work/en.kez"
marisa-build -o "$work/en.marisa" "$en" 2>/dev/null
"$bin/kez_build" -N -i "$pl" -o "$work/pl.kez"
seq 0 $((n - 1)) > "$work/en.numbers"
# The same words in an order drawn with a fixed seed.
python3 - "$en" "$work/en.shuffled" <<'PY'
import random, sys
words = open(sys.argv[1], "rb").read().split(b"\n")[:-1]
random.Random(20270103).shuffle(words)
open(sys.argv[2], "wb").write(b"".join(w + b"\n" for w in words))
PY
# 10,000 prefixes: the first half, at least one byte, of words drawn with a fixed seed.
python3 - "$en" "$work/en.prefixes" <<'PY'
import random, sys
words = open(sys.argv[1], "rb").read().split(b"\n")[:-1]
picked = random.Random(20261231).sample(words, 10000)
open(sys.argv[2], "wb").write(b"".join(w[:max(1, len(w) // 2)] + b"\n" for w in picked))
PY

echo "machine:  $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) CPUs online; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "compiler: $compiler ($("$compiler" --version | head -1)), flags $flags"
echo "build:    $type, sanitizers ${sanitize:-OFF}"
echo "peer:     marisa-lookup, marisa-reverse-lookup, marisa-predictive-search from Debian package marisa $(dpkg-query -W -f '${Version}' marisa)"
echo "input:    wamerican-insane: $n words, $(stat -c %s "$en") bytes, byte-sorted; kez file $(stat -c %s "$work/en.kez") bytes (-N), marisa trie $(stat -c %s "$work/en.marisa") bytes"
echo "md5:      $(cd "$work" && md5sum en.kez pl.kez | awk '{ printf "%s %s  ", $2, $1 }')"
echo "          wpolish: $(wc -l < "$pl") words, $(stat -c %s "$pl") bytes; kez file $(stat -c %s "$work/pl.kez") bytes (-N)"

# The outputs must agree before they are timed.
# The numbers follow the stored order of the arcs, which need not be the byte order: -N must give
# the words the numbers 0 .. n-1, each once, and -W must give every number the word -N gave it.
"$bin/kez_hash" -N -d "$work/en.kez" < "$en" > "$work/hash_n.out"
"$bin/kez_hash" -W -d "$work/en.kez" < "$work/en.numbers" > "$work/hash_w.out"
python3 - "$en" "$work/hash_n.out" "$work/hash_w.out" <<'PY' || fail "kez_hash -N and -W do not number the words 0 .. n-1 both ways"
import sys
words = open(sys.argv[1], "rb").read().split(b"\n")[:-1]
to_numbers = open(sys.argv[2], "rb").read().split(b"\n")[:-1]
to_words = open(sys.argv[3], "rb").read().split(b"\n")[:-1]
number = {}
for w, line in zip(words, to_numbers):
    assert line.startswith(w + b": "), line
    number[w] = int(line[len(w) + 2:])
assert len(to_numbers) == len(words) and sorted(number.values()) == list(range(len(words)))
assert len(to_words) == len(words)
for k, line in enumerate(to_words):
    head = str(k).encode() + b": "
    assert line.startswith(head) and number.get(line[len(head):]) == k, line
PY
for list in "$en" "$work/en.shuffled"; do
  "$bin/kez_hash" -N -d "$work/en.kez" < "$list" > "$work/hash_list.out"
  for option in "" -c; do
    "$bin/kez_api_lookup" $option "$work/en.kez" < "$list" | cmp -s - "$work/hash_list.out" ||
      fail "kez_api_lookup $option does not print what kez_hash -N prints for $list"
  done
done
marisa-lookup "$work/en.marisa" < "$en" | grep -c '^-1' > "$work/missing" || true
[ "$(cat "$work/missing")" = 0 ] || fail "marisa-lookup misses words"
"$bin/kez_prefix" -d "$work/en.kez" < "$work/en.prefixes" > "$work/prefix.out"
marisa-predictive-search -n 0 "$work/en.marisa" < "$work/en.prefixes" > "$work/predictive.out"
kez_lines=$(grep -vc ' \*not found\*$' "$work/prefix.out" || true)
marisa_lines=$(grep -vc ' found$' "$work/predictive.out" || true)
[ "$kez_lines" = "$marisa_lines" ] || fail "kez_prefix gives $kez_lines completions, marisa-predictive-search $marisa_lines"
echo "          10,000 prefixes (mean length $(awk '{ s += length($0) } END { printf "%.2f", s / NR }' "$work/en.prefixes") bytes) have $kez_lines completions"
echo

declare -A mean rss
# time_one name command: 300 runs (after 30 warm-ups) of a short run on CPU $core, mean wall time in
# ms. hyperfine itself runs there, so that each run pays for its own program alone: a taskset in the
# command would add the start of another program to every run (hyperfine subtracts only the shell's).
core=${KEZ_BENCH_CPU:-$(($(nproc) - 1))}
time_one() {
  taskset -c "$core" hyperfine --warmup 30 --runs 300 --style none --export-json "$work/t.json" -n "$1" "$2" \
    >/dev/null 2>&1 || fail "$1 failed: $2"
  mean[$1]=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$work/t.json")
  printf '  %-30s %8.2f ms\n' "$1" "$(python3 -c 'import sys; print(float(sys.argv[1]) * 1000)' "${mean[$1]}")"
}
# time_runs name command: three runs (after one warm-up), mean wall time in seconds, peak RSS.
time_runs() {
  timed "$1" 3 "$2"
  printf '  %-30s %8.4f s  %8d kB peak RSS\n' "$1" "${mean[$1]}" "${rss[$1]}"
}

echo "wamerican-insane, words to numbers ($n words):"
time_runs "kez_hash -N" "$bin/kez_hash -N -d $work/en.kez < $en > /dev/null"
time_runs "marisa-lookup" "marisa-lookup $work/en.marisa < $en > /dev/null"
echo "wamerican-insane, numbers to words ($n numbers):"
time_runs "kez_hash -W" "$bin/kez_hash -W -d $work/en.kez < $work/en.numbers > /dev/null"
time_runs "marisa-reverse-lookup" "marisa-reverse-lookup $work/en.marisa < $work/en.numbers > /dev/null"
echo "wamerican-insane, 10,000 prefixes, every completion:"
time_runs "kez_prefix" "$bin/kez_prefix -d $work/en.kez < $work/en.prefixes > /dev/null"
time_runs "marisa-predictive-search -n 0" "marisa-predictive-search -n 0 $work/en.marisa < $work/en.prefixes > /dev/null"
echo

echo "wamerican-insane, words to numbers through the library ($n words):"
time_runs "kez_hash -N, sorted" "$bin/kez_hash -N -d $work/en.kez < $en > /dev/null"
time_runs "kez_api_lookup, sorted" "$bin/kez_api_lookup $work/en.kez < $en > /dev/null"
time_runs "kez_api_lookup -c, sorted" "$bin/kez_api_lookup -c $work/en.kez < $en > /dev/null"
time_runs "kez_hash -N, shuffled" "$bin/kez_hash -N -d $work/en.kez < $work/en.shuffled > /dev/null"
time_runs "kez_api_lookup, shuffled" "$bin/kez_api_lookup $work/en.kez < $work/en.shuffled > /dev/null"
time_runs "kez_api_lookup -c, shuffled" "$bin/kez_api_lookup -c $work/en.kez < $work/en.shuffled > /dev/null"
echo "  per call, inside the program (fastest of 5 rounds over the words, no output):"
for list in "$en" "$work/en.shuffled"; do
  for option in "" -c; do
    printf '  %-30s %s\n' "kez_api_lookup $option $(basename "$list")" \
      "$("$bin/kez_api_lookup" $option -t "$work/en.kez" < "$list" 2>&1 >/dev/null | cut -d'(' -f1)"
  done
done
echo

echo "ratios (wall time by means of 3 runs):"
r=$(ratio "${mean[kez_hash -N]}" "${mean[marisa-lookup]}" 3)
echo "  kez_hash -N / marisa-lookup:                       $r (target: at most 0.25: $(verdict "$r" 0.25))"
r=$(ratio "${mean[kez_hash -W]}" "${mean[marisa-reverse-lookup]}" 3)
echo "  kez_hash -W / marisa-reverse-lookup:               $r (target: at most 0.3: $(verdict "$r" 0.3))"
r=$(ratio "${mean[kez_prefix]}" "${mean[marisa-predictive-search -n 0]}" 3)
echo "  kez_prefix / marisa-predictive-search -n 0:        $r (target: at most 0.6: $(verdict "$r" 0.6))"
for order in sorted shuffled; do
  for option in "" " -c"; do
    r=$(ratio "${mean[kez_api_lookup$option, $order]}" "${mean[kez_hash -N, $order]}" 3)
    printf '  %-50s %s (target: at most 1.05: %s)\n' "kez_api_lookup$option / kez_hash -N, $order:" "$r" "$(verdict "$r" 1.05)"
  done
done
echo

# The fixed cost of a run: one word, one program start, one load and check of the English
# automaton, against marisa-lookup on the same word; 300 runs each, alternated, on one core.
head -1 "$en" > "$work/en.one"
echo "wamerican-insane, one word per run (the fixed cost of a run), on CPU $core:"
for round in 1 2; do
  time_one "kez_hash -N, one word $round" "$bin/kez_hash -N -d $work/en.kez < $work/en.one > /dev/null"
  time_one "marisa-lookup, one word $round" "marisa-lookup $work/en.marisa < $work/en.one > /dev/null"
done
one_kez=$(python3 -c 'import sys; print((float(sys.argv[1]) + float(sys.argv[2])) / 2)' "${mean[kez_hash -N, one word 1]}" "${mean[kez_hash -N, one word 2]}")
one_marisa=$(python3 -c 'import sys; print((float(sys.argv[1]) + float(sys.argv[2])) / 2)' "${mean[marisa-lookup, one word 1]}" "${mean[marisa-lookup, one word 2]}")
r=$(ratio "$one_kez" "$one_marisa" 3)
echo "  kez_hash -N / marisa-lookup, one word:             $r (target: at most 2: $(verdict "$r" 2))"
echo

# The same fixed cost for each kind of automaton the builder writes: without word counts, with them
# (-N) and with arc sharing (-O), whose load check takes another path. kez_prefix reads all three; it
# completes the last word of the list, which has no longer completion.
"$bin/kez_build" -i "$en" -o "$work/en.plain.kez"
"$bin/kez_build" -O -i "$en" -o "$work/en.O.kez"
tail -1 "$en" > "$work/en.last"
echo "wamerican-insane, one kez_prefix run on one word per kind of automaton, on CPU $core:"
echo "  files:   $(cd "$work" && md5sum en.plain.kez en.O.kez | awk '{ printf "%s %s  ", $2, $1 }')($(stat -c %s "$work/en.plain.kez") and $(stat -c %s "$work/en.O.kez") bytes)"
declare -A kind_file=([plain]=en.plain.kez [-N]=en.kez [-O]=en.O.kez)
for round in 1 2; do
  for kind in plain -N -O; do
    time_one "kez_prefix, $kind, $round" "$bin/kez_prefix -d $work/${kind_file[$kind]} < $work/en.last > /dev/null"
  done
done
for kind in plain -N -O; do
  both=$(python3 -c 'import sys; print((float(sys.argv[1]) + float(sys.argv[2])) / 2)' "${mean[kez_prefix, $kind, 1]}" "${mean[kez_prefix, $kind, 2]}")
  printf '  %-50s %s\n' "kez_prefix on $kind / marisa-lookup, one word:" "$(ratio "$both" "$one_marisa" 3)"
done
echo

echo "load time of the wpolish automaton ($(stat -c %s "$work/pl.kez") bytes): one word, one walk:"
head -1 "$pl" > "$work/pl.one"
time_runs "kez_hash -N, one word" "$bin/kez_hash -N -d $work/pl.kez < $work/pl.one > /dev/null"
time_runs "cat of the file" "cat $work/pl.kez > /dev/null"
printf 'a\n' > "$work/tiny.words"
"$bin/kez_build" -N -i "$work/tiny.words" -o "$work/tiny.kez"
time_runs "kez_hash -N, one-word automaton" "$bin/kez_hash -N -d $work/tiny.kez < $work/tiny.words > /dev/null"
echo "  load and check of the wpolish automaton: about $(python3 -c 'import sys; print(f"{(float(sys.argv[1]) - float(sys.argv[2])) * 1000:.1f}")' "${mean[kez_hash -N, one word]}" "${mean[kez_hash -N, one-word automaton]}") ms beyond the start of a program"
