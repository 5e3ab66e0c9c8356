#!/bin/bash
# long_input.sh - times the tools that read words on input whose size once made them quadratic:
# one line of many bytes, and one word with 2^k analyses.
#
#   bench/long_input.sh [build-dir [old-build-dir]]   (default: build; Release builds without sanitizers)
#
#   long line   a line of LINE_BYTES (default 10^8) bytes through kez_morph, kez_prefix, kez_hash -N,
#               kez_hash -W (a line of digits), kez_guess and kez_accent, each with a small
#               dictionary; the floor is wc -l reading the same line
#   results     a dictionary of about 110 bytes whose analysis of one word has 2^k results, for k
#               from 16 to 20: kez_morph (entries ab+A followed by every string of k letters x and y)
#               and kez_accent (every word of k letters e and e acute, input k letters e)
# Prints the mean time and the peak RSS of every command and, for the long line, its ratio to the
# floor. With old-build-dir the same commands of that build then run once each, cut off after
# OLD_TIMEOUT (default 150) seconds; their output is compared with the new build's, and their time
# divided by the new mean.
set -euo pipefail
. "$(dirname "$0")/common.sh"

new_build=${1:-build}
old=${2:-}
tools=(kez_build kez_morph kez_prefix kez_hash kez_guess kez_accent)
if [ -n "$old" ]; then
  release_build "$old" "${tools[@]}"
  old_bin=$bin
fi
release_build "$new_build" "${tools[@]}"  # sets build, bin and the rest to the new build
need_packages hyperfine python3

work=${TMPDIR:-/tmp}/kez_bench_long_input
mkdir -p "$work"
export LC_ALL=C
line_bytes=${LINE_BYTES:-100000000}
old_timeout=${OLD_TIMEOUT:-150}

# --- Data ----------------------------------------------------------------------------------------
python3 - "$work" "$line_bytes" <<'EOF'
import itertools, sys
work, n = sys.argv[1], int(sys.argv[2])
open(f"{work}/line", "w").write("a" * n + "\n")
open(f"{work}/digits", "w").write("0" * (n - 1) + "1\n")
for k in range(16, 21):
    with open(f"{work}/morph{k}.words", "wb") as f:
        for r in itertools.product(b"xy", repeat=k):
            f.write(b"ab+A" + bytes(r) + b"\n")
    with open(f"{work}/accent{k}.words", "wb") as f:
        for r in itertools.product(b"e\xe9", repeat=k):
            f.write(bytes(r) + b"\n")
    open(f"{work}/accent{k}.input", "w").write("e" * k + "\n")
EOF
printf 'ab\n' > "$work/morph.input"
printf '#\ne \351\n' > "$work/e.accents"
printf 'aa+A+N\naaa\naab\nab+A+V\nb+A+N\n' > "$work/small.words"
printf 'a_+Ax\naa_+Ay\nb+Az\n' > "$work/guess.words"
"$bin/kez_build" -i "$work/small.words" -o "$work/small.kez"
"$bin/kez_build" -N -i "$work/small.words" -o "$work/small_n.kez"
"$bin/kez_build" -i "$work/guess.words" -o "$work/guess.kez"
for k in 16 17 18 19 20; do
  "$bin/kez_build" -i "$work/morph$k.words" -o "$work/morph$k.kez"
  sort "$work/accent$k.words" | "$bin/kez_build" -o "$work/accent$k.kez"
done

echo "machine:   $(uname -srm), $(nproc) cores, $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -1)"
echo "compiler:  $compiler"
echo "build:     $type, sanitizers ${sanitize:-OFF}${old:+; old build $old}"
echo "long line: $line_bytes bytes; results: dictionaries of $(stat -c %s "$work/morph20.kez") (morph, 2^20) and $(stat -c %s "$work/accent20.kez") (accent, 2^20) bytes"
echo

# name, then the command (run from $work; BIN stands for the build's bin folder)
commands=(
  "morph line"     "BIN/kez_morph -d small.kez < line"
  "prefix line"    "BIN/kez_prefix -d small.kez < line"
  "hash -N line"   "BIN/kez_hash -N -d small_n.kez < line"
  "hash -W line"   "BIN/kez_hash -W -d small_n.kez < digits"
  "guess line"     "BIN/kez_guess -d guess.kez < line"
  "accent line"    "BIN/kez_accent -a e.accents -d small.kez < line"
)
for k in 16 17 18 19 20; do
  commands+=("morph 2^$k" "BIN/kez_morph -d morph$k.kez < morph.input")
  commands+=("accent 2^$k" "BIN/kez_accent -a e.accents -d accent$k.kez < accent$k.input")
done

declare -A mean rss
cd "$work"
timed floor 3 "wc -l < line"
printf '%-14s %10s %10s %12s\n' command "mean s" "peak MB" "/ floor"
printf '%-14s %10.3f %10.1f\n' "wc -l line" "${mean[floor]}" "$(ratio "${rss[floor]}" 1024 1)"
for ((c = 0; c < ${#commands[@]}; c += 2)); do
  name=${commands[c]}
  cmd=${commands[c + 1]//BIN/$bin}
  timed "$name" 3 "$cmd"
  extra=""
  case $name in *line) extra=$(ratio "${mean[$name]}" "${mean[floor]}" 1)x ;; esac
  printf '%-14s %10.3f %10.1f %12s\n' "$name" "${mean[$name]}" "$(ratio "${rss[$name]}" 1024 1)" "$extra"
done

if [ -n "$old" ]; then
  echo
  echo "old build, one run each, cut off after $old_timeout s:"
  for ((c = 0; c < ${#commands[@]}; c += 2)); do
    name=${commands[c]}
    new_cmd=${commands[c + 1]//BIN/$bin}
    old_cmd=${commands[c + 1]//BIN/$old_bin}
    start=$(date +%s.%N)
    if timeout "$old_timeout" bash -c "$old_cmd" > old.out 2> /dev/null; then
      secs=$(python3 -c "import sys; print(f'{float(sys.argv[2]) - float(sys.argv[1]):.2f}')" "$start" "$(date +%s.%N)")
      bash -c "$new_cmd" > new.out 2> /dev/null
      same=$(cmp -s old.out new.out && echo "same output" || echo "OUTPUT DIFFERS")
      printf '%-14s %10s s   %s, new build %sx faster\n' "$name" "$secs" "$same" "$(ratio "$secs" "${mean[$name]}" 0)"
    else
      printf '%-14s %10s     (not finished)\n' "$name" "> $old_timeout"
    fi
  done
fi
