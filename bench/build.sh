#!/bin/bash
# build.sh - times the builders kez_build and kez_ubuild against marisa-build on the same lists.
#
#   bench/build.sh [build-dir]    (default: build; must be a Release build without sanitizers)
#
# Installs wamerican-insane (663k English words), wpolish (4.3M Polish words), marisa, hyperfine
# and time from Debian packages when they are missing. Makes byte-sorted lists (LC_ALL=C sort -u)
# and shuffled copies of them (a fixed seed, so every run times the same order) under /tmp, checks
# that every file written accepts exactly the listed words (with kez_prefix -a, when it is built),
# and times, RUNS runs each (default 5, after one warm-up), side by side:
#   1. kez_build against marisa-build on the sorted lists;
#   2. kez_ubuild on the shuffled lists against `LC_ALL=C sort -u | kez_build` and marisa-build;
#   3. kez_build -O against kez_build on the sorted lists;
#   4. on one core (taskset -c $KEZ_BENCH_CPU, default the last CPU): kez_build -O against
#      kez_build, and kez_ubuild (and kez_ubuild -j 1) on the shuffled lists against
#      `LC_ALL=C sort -u | kez_build` with the whole pipeline on that core; on all cores, kez_ubuild -j 0 against the same pipeline
#      with sort's parallel threads (--parallel=$(nproc)), in alternated rounds.
# Then builds, untimed, kez_ubuild's files with -N, -O, -X, -X -N and -X -O (the -X ones from the
# reversed, annotated words) with and without -j 0, which must be the same.
# Prints the machine, compiler, build type, list sizes, wall times, peak RSS (GNU time -v), file
# sizes and bytes per word, and the ratios with their targets: kez_build at most 0.5 x the wall
# time of marisa-build on wamerican-insane and 0.3 x on wpolish, with at most half its peak RSS;
# kez_ubuild at most 1.0 x marisa-build on shuffled input; kez_build -O at most 1.5 x kez_build on
# one core; kez_ubuild at most 1.0 x the sort pipeline, on one core (-j 1) and on all cores (-j 0).
# Without -j kez_ubuild keeps the automaton minimal after every word, in about a third of the memory
# of the sort: its ratio to the pipeline is shown without a target. Ends with the md5 of every file
# written: the files of one list and builder must not depend on how they were timed.
set -euo pipefail
. "$(dirname "$0")/common.sh"

build=${1:-build}
runs=${RUNS:-5}
release_build "$build" kez_build kez_ubuild
# The flags the builder was compiled with (the cache's default release flags may be overridden).
flags=$(sed -n 's/^CXX_FLAGS = //p' "$build/builder/CMakeFiles/kez_build.dir/flags.make" 2>/dev/null || true)

need_packages wamerican-insane wpolish marisa hyperfine time python3

work=${TMPDIR:-/tmp}/kez_bench_build
mkdir -p "$work"
lists="en pl"
declare -A source=([en]=/usr/share/dict/american-english-insane [pl]=/usr/share/dict/polish)
declare -A label=([en]=wamerican-insane [pl]=wpolish)
for l in $lists; do
  [ -s "$work/$l.sorted" ] || LC_ALL=C sort -u "${source[$l]}" > "$work/$l.sorted"
  # A shuffled copy with a fixed seed: the same order on every run and machine.
  [ -s "$work/$l.shuffled" ] || python3 - "$work/$l.sorted" "$work/$l.shuffled" <<'PY'
import random, sys
lines = open(sys.argv[1], "rb").read().split(b"\n")[:-1]
random.Random(20261231).shuffle(lines)
open(sys.argv[2], "wb").write(b"\n".join(lines) + b"\n")
PY
  # The reversed words, annotated, in the shuffled order: an a tergo list for -X.
  [ -s "$work/$l.atergo" ] || python3 - "$work/$l.shuffled" "$work/$l.atergo" <<'PY'
import sys
lines = open(sys.argv[1], "rb").read().split(b"\n")[:-1]
open(sys.argv[2], "wb").write(b"".join(w[::-1] + b"_+" + b"ABCD"[len(w) % 4:][:1] + b"\n" for w in lines))
PY
done

echo "machine:  $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) CPUs online; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "compiler: $compiler ($("$compiler" --version | head -1)), flags $flags"
echo "build:    $type, sanitizers ${sanitize:-OFF}"
echo "peer:     marisa-build from Debian package marisa $(dpkg-query -W -f '${Version}' marisa)"
declare -A words
for l in $lists; do
  words[$l]=$(wc -l < "$work/$l.sorted")
  echo "input:    ${label[$l]}: ${words[$l]} words, $(stat -c %s "$work/$l.sorted") bytes, sorted and shuffled"
done
echo

# Every file must accept exactly the listed words (kez_prefix -a lists them all).
[ -x "$bin/kez_prefix" ] || echo "note:     $bin/kez_prefix not built: the files' words are not checked"
check() {  # check file list
  if [ -x "$bin/kez_prefix" ]; then
    if ! "$bin/kez_prefix" -a -d "$1" | LC_ALL=C sort | cmp -s - "$2"; then
      echo "build.sh: $1 does not accept exactly the words of $2" >&2
      exit 1
    fi
  fi
}

declare -A mean rss size
# alternated name command name command: $runs rounds (after one warm-up of each) that run the two
# commands one after the other, in turns first, so that both meet the same load; the mean wall
# time of each in seconds and the peak RSS of one more run.
alternated() {
  local a=$1 ca=$2 b=$3 cb=$4 r t0 t1 ta=0 tb=0 first
  bash -c "$ca" >/dev/null 2>&1 || fail "$a failed: $ca"
  bash -c "$cb" >/dev/null 2>&1 || fail "$b failed: $cb"
  for ((r = 0; r < runs; r++)); do
    for first in 0 1; do
      if (( (r + first) % 2 == 0 )); then
        t0=$EPOCHREALTIME; bash -c "$ca" >/dev/null 2>&1 || fail "$a failed: $ca"; t1=$EPOCHREALTIME
        ta=$(python3 -c "print($ta + $t1 - $t0)")
      else
        t0=$EPOCHREALTIME; bash -c "$cb" >/dev/null 2>&1 || fail "$b failed: $cb"; t1=$EPOCHREALTIME
        tb=$(python3 -c "print($tb + $t1 - $t0)")
      fi
    done
  done
  mean[$a]=$(python3 -c "print($ta / $runs)")
  mean[$b]=$(python3 -c "print($tb / $runs)")
  rss[$a]=$(peak "$ca")
  rss[$b]=$(peak "$cb")
  printf '  %-30s %8.3f s  %8d kB peak RSS\n' "$a" "${mean[$a]}" "${rss[$a]}"
  printf '  %-30s %8.3f s  %8d kB peak RSS\n' "$b" "${mean[$b]}" "${rss[$b]}"
}
# time_runs name command: $runs runs (after one warm-up), mean wall time in seconds, peak RSS.
time_runs() {
  timed "$1" $runs "$2"
  printf '  %-26s %8.3f s  %8d kB peak RSS\n' "$1" "${mean[$1]}" "${rss[$1]}"
}

for l in $lists; do
  s=$work/$l.sorted u=$work/$l.shuffled
  echo "${label[$l]}, sorted list:"
  time_runs "kez_build $l" "$bin/kez_build -i $s -o $work/$l.kez"
  time_runs "marisa-build $l" "marisa-build -o $work/$l.marisa $s 2>/dev/null"
  time_runs "kez_build -O $l" "$bin/kez_build -O -i $s -o $work/$l.O.kez"
  echo "${label[$l]}, shuffled list:"
  time_runs "kez_ubuild $l" "$bin/kez_ubuild -i $u -o $work/$l.u.kez"
  time_runs "sort | kez_build $l" "LC_ALL=C sort -u $u | $bin/kez_build -o $work/$l.s.kez"
  time_runs "marisa-build shuffled $l" "marisa-build -o $work/$l.u.marisa $u 2>/dev/null"
  core=${KEZ_BENCH_CPU:-$(($(nproc) - 1))}
  echo "${label[$l]}, on CPU $core alone:"
  time_runs "1 core kez_build $l" "taskset -c $core $bin/kez_build -i $s -o $work/$l.1.kez"
  time_runs "1 core kez_build -O $l" "taskset -c $core $bin/kez_build -O -i $s -o $work/$l.1.O.kez"
  time_runs "1 core kez_ubuild $l" "taskset -c $core $bin/kez_ubuild -i $u -o $work/$l.1.u.kez"
  time_runs "1 core kez_ubuild -j 1 $l" "taskset -c $core $bin/kez_ubuild -j 1 -i $u -o $work/$l.1.j.kez"
  time_runs "1 core sort | kez_build $l" \
    "LC_ALL=C taskset -c $core sort -u $u | taskset -c $core $bin/kez_build -o $work/$l.1.s.kez"
  echo "${label[$l]}, all $(nproc) CPUs (alternated rounds; load average $(cut -d' ' -f1 /proc/loadavg) before):"
  alternated "all cores kez_ubuild -j 0 $l" "$bin/kez_ubuild -j 0 -i $u -o $work/$l.n.u.kez" \
    "all cores sort | kez_build $l" "LC_ALL=C sort -u --parallel=$(nproc) $u | $bin/kez_build -o $work/$l.n.s.kez"
  for f in $l.kez $l.O.kez $l.u.kez $l.s.kez $l.1.s.kez $l.n.s.kez; do check "$work/$f" "$s"; done
  for f in $l.1.kez $l.1.s.kez $l.n.s.kez; do
    cmp -s "$work/$l.kez" "$work/$f" || { echo "build.sh: $f differs from $l.kez" >&2; exit 1; }
  done
  cmp -s "$work/$l.O.kez" "$work/$l.1.O.kez" || { echo "build.sh: $l.1.O.kez differs from $l.O.kez" >&2; exit 1; }
  for f in $l.1.u.kez $l.1.j.kez $l.n.u.kez; do
    cmp -s "$work/$l.u.kez" "$work/$f" || { echo "build.sh: $f differs from $l.u.kez" >&2; exit 1; }
  done
  cmp -s "$work/$l.kez" "$work/$l.s.kez" || { echo "build.sh: sort | kez_build wrote another file" >&2; exit 1; }
  for f in $l.kez $l.O.kez $l.u.kez $l.marisa; do size[$f]=$(stat -c %s "$work/$f"); done
  echo
done

# kez_ubuild -j 0 writes the file of one thread for every option (-O builds on one thread).
ubuild_options=("-N" "-O" "-X" "-X -N" "-X -O")
for l in $lists; do
  for o in "${ubuild_options[@]}"; do
    in=$work/$l.shuffled
    [[ $o == -X* ]] && in=$work/$l.atergo
    f=$l.u${o// /}
    "$bin/kez_ubuild" $o -i "$in" -o "$work/$f.kez"
    "$bin/kez_ubuild" -j 0 $o -i "$in" -o "$work/$f.j.kez"
    cmp -s "$work/$f.kez" "$work/$f.j.kez" || { echo "build.sh: kez_ubuild -j 0 $o wrote another file" >&2; exit 1; }
  done
done

echo "file sizes:"
for l in $lists; do
  for f in $l.kez $l.O.kez $l.u.kez $l.marisa; do
    printf '  %-12s %10d bytes  %6.3f bytes per word\n' "$f" "${size[$f]}" \
      "$(python3 -c 'import sys; print(int(sys.argv[1]) / int(sys.argv[2]))' "${size[$f]}" "${words[$l]}")"
  done
  printf '  -O makes the %s file %.1f %% smaller (%d bytes less)\n' "${label[$l]}" \
    "$(python3 -c 'import sys; print(100 * (1 - int(sys.argv[1]) / int(sys.argv[2])))' "${size[$l.O.kez]}" "${size[$l.kez]}")" \
    $((size[$l.kez] - size[$l.O.kez]))
done
echo

echo "ratios (wall time by means of $runs runs; peak RSS of one run):"
declare -A time_target=([en]=0.5 [pl]=0.3)
for l in $lists; do
  r=$(ratio "${mean[kez_build $l]}" "${mean[marisa-build $l]}")
  echo "  ${label[$l]}: kez_build / marisa-build, wall time: $r (target: at most ${time_target[$l]}: $(verdict "$r" "${time_target[$l]}"))"
  r=$(ratio "${rss[kez_build $l]}" "${rss[marisa-build $l]}")
  echo "  ${label[$l]}: kez_build / marisa-build, peak RSS:  $r (target: at most 0.5: $(verdict "$r" 0.5))"
  r=$(ratio "${mean[kez_ubuild $l]}" "${mean[marisa-build shuffled $l]}")
  echo "  ${label[$l]}, shuffled: kez_ubuild / marisa-build, wall time: $r (target: at most 1.0: $(verdict "$r" 1.0))"
  echo "  ${label[$l]}, shuffled: kez_ubuild / (sort -u | kez_build), wall time: $(ratio "${mean[kez_ubuild $l]}" "${mean[sort | kez_build $l]}")"
  echo "  ${label[$l]}, shuffled: kez_ubuild / marisa-build, peak RSS: $(ratio "${rss[kez_ubuild $l]}" "${rss[marisa-build shuffled $l]}")"
  echo "  ${label[$l]}: kez_build -O / kez_build, wall time: $(ratio "${mean[kez_build -O $l]}" "${mean[kez_build $l]}")"
  r=$(ratio "${mean[1 core kez_build -O $l]}" "${mean[1 core kez_build $l]}")
  echo "  ${label[$l]}, one core: kez_build -O / kez_build, wall time: $r (target: at most 1.5: $(verdict "$r" 1.5))"
  echo "  ${label[$l]}, shuffled, one core: kez_ubuild / (sort -u | kez_build), wall time: $(ratio "${mean[1 core kez_ubuild $l]}" "${mean[1 core sort | kez_build $l]}") (the construction word by word)"
  r=$(ratio "${mean[1 core kez_ubuild -j 1 $l]}" "${mean[1 core sort | kez_build $l]}")
  echo "  ${label[$l]}, shuffled, one core: kez_ubuild -j 1 / (sort -u | kez_build), wall time: $r (target: at most 1.0: $(verdict "$r" 1.0))"
  r=$(ratio "${mean[all cores kez_ubuild -j 0 $l]}" "${mean[all cores sort | kez_build $l]}")
  echo "  ${label[$l]}, shuffled, all cores: kez_ubuild -j 0 / (sort -u --parallel | kez_build), wall time: $r (target: at most 1.0: $(verdict "$r" 1.0))"
done
echo
echo "md5 of the files written:"
(cd "$work" && for l in $lists; do
  md5sum $l.kez $l.O.kez $l.u.kez $l.s.kez $l.1.kez $l.1.O.kez $l.1.u.kez $l.1.j.kez $l.1.s.kez $l.n.u.kez $l.n.s.kez
  for o in "${ubuild_options[@]}"; do md5sum $l.u${o// /}.kez $l.u${o// /}.j.kez; done
done) |
  sed 's/^/  /'
