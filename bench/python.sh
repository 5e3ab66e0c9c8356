#!/bin/bash
# python.sh - times the kez Python module against what Python users use, on the data of the other
# benchmarks.
#
#   bench/python.sh [build-dir]     (default: build; must be a Release build without sanitizers,
#                                    with the module in build-dir/python)
#
# Installs from Debian packages what it needs: wamerican-insane (the 663k words of lookup.sh),
# dict-gcide and iso-codes (the text and entity names of tarn.sh), python3-marisa,
# python3-ahocorasick, python3-distributed, hyperfine and time. Then, side by side:
#   1. membership of every word of the 663k list, as str, in one Python loop each: `w in d` for a
#      kez.Dictionary against a Python set and against marisa's trie (Agent.set_query and
#      Trie.lookup), best of 5, in sorted and in shuffled order (targets: at most 1.5 x the set,
#      at most 0.5 x marisa);
#   2. marking the text of tarn.sh (at least 100 MB): a Python program that iterates over
#      Marker.mark_file, one that also writes tarn's lines in Python, and one that writes them with
#      Marker.write_marks, against the Aho-Corasick script of tarn.sh and against tarn -p
#      (targets for mark_file: at most 0.1 x Aho-Corasick, at most 1.3 x tarn -p);
#   3. examples/dask_mark.py --out on a LocalCluster of 1, 2, 4 and 8 worker processes, over that
#      text cut into files of 10 MB, repeated to at least 1 GB; the speed-up against one worker,
#      of the marking (as the example reports it, once the workers are up) and of the whole run
#      (target: at least 0.7 x the number of workers, up to the machine's cores).
# The machine is shared: the load averages before each part are printed with the figures.
set -euo pipefail
. "$(dirname "$0")/common.sh"

build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
release_build "$build" tarn kez_build
pkg=$(cd "$build" && pwd)/python
[ -f "$pkg/kez/__init__.py" ] || fail "$pkg/kez missing: the module was not built (make build)"
need_packages wamerican-insane dict-gcide iso-codes python3-marisa python3-ahocorasick python3-distributed \
  hyperfine time
py=/usr/bin/python3
export PYTHONPATH=$pkg
load() { echo "load:      $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"; }

echo "== kez Python module benchmark"
echo "machine:   $(uname -srm), $(nproc) cores, $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -1)"
echo "compiler:  $(g++ --version | head -1)"
echo "build:     $build ($type, sanitizers ${sanitize:-OFF})"
echo "python:    $($py -c 'import platform; print(platform.python_version())'), python3-marisa $(dpkg-query -W -f='${Version}' python3-marisa), python3-distributed $(dpkg-query -W -f='${Version}' python3-distributed)"

# ---- 1. membership
work=${TMPDIR:-/tmp}/kez_bench_python
mkdir -p "$work"
en=$work/en.sorted
[ -s "$en" ] || LC_ALL=C sort -u /usr/share/dict/american-english-insane > "$en"
"$bin/kez_build" -i "$en" -o "$work/en.kez"
echo
echo "-- membership: $(wc -l < "$en") words (wamerican-insane), automaton $(stat -c %s "$work/en.kez") bytes"
load
$py - "$en" "$work/en.kez" <<'EOF'
import random, sys, time
import kez, marisa
words = open(sys.argv[1], "rb").read().decode("utf-8").split("\n")[:-1]
d = kez.Dictionary(sys.argv[2])
s = set(words)
keys = marisa.Keyset()
for w in words:
    keys.push_back(w)
trie = marisa.Trie()
trie.build(keys)
agent = marisa.Agent()

def in_kez(ws):
    n = 0
    for w in ws:
        if w in d:
            n += 1
    return n

def in_set(ws):
    n = 0
    for w in ws:
        if w in s:
            n += 1
    return n

def in_marisa(ws):
    n = 0
    for w in ws:
        agent.set_query(w)
        if trie.lookup(agent):
            n += 1
    return n

def best(f, ws):
    times = []
    for _ in range(5):
        t = time.perf_counter()
        assert f(ws) == len(ws)
        times.append(time.perf_counter() - t)
    return min(times)

shuffled = list(words)
random.Random(20270103).shuffle(shuffled)
print('%-10s %12s %12s %12s' % ('order', 'kez ns/word', 'set ns/word', 'marisa ns/w'))
for name, ws in (('sorted', words), ('shuffled', shuffled)):
    k, st, m = (best(f, ws) / len(ws) * 1e9 for f in (in_kez, in_set, in_marisa))
    print('%-10s %12.1f %12.1f %12.1f' % (name, k, st, m))
    print('ratio kez / set (%s):    %.2f (target at most 1.5)' % (name, k / st))
    print('ratio kez / marisa (%s): %.2f (target at most 0.5)' % (name, k / m))
EOF

# ---- 2. marking one text
tw=${TMPDIR:-/tmp}/kez_bench_tarn  # tarn.sh's folder: the same text, built the same way
mkdir -p "$tw"
text=$tw/text.txt kb=$tw/kb.tsv entries=$tw/entities.txt dict=$tw/entities.kez
if [ ! -s "$text" ]; then
  zcat /usr/share/dictd/gcide.dict.dz > "$tw/one.txt"
  : > "$text"
  while [ "$(stat -c %s "$text")" -lt 100000000 ]; do cat "$tw/one.txt" >> "$text"; done
  rm -f "$tw/one.txt"
fi
if [ ! -s "$entries" ] || [ ! -s "$tw/aho.py" ]; then
  echo "$me: run bench/tarn.sh once first: it makes the entity names and the Aho-Corasick script" >&2
  exit 1
fi
"$bin/kez_build" -i "$entries" -o "$dict"
cat > "$work/mark_count.py" <<'EOF'
import sys, kez
n = 0
for m in kez.Marker(sys.argv[1]).mark_file(sys.argv[2]):
    n += 1
print(n)
EOF
cat > "$work/mark_lines.py" <<'EOF'
import sys, kez
out = sys.stdout.buffer
for m in kez.Marker(sys.argv[1]).mark_file(sys.argv[2]):
    out.write(b"%s\t%d\t%d\t%s\n" % (";".join(map(str, m.kb_lines)).encode(), m.start + 1, m.end, m.name))
EOF
cat > "$work/write_marks.py" <<'EOF'
import sys, kez
kez.Marker(sys.argv[1]).write_marks(sys.argv[2], sys.argv[3])
EOF
cmp <($py "$work/write_marks.py" "$dict" "$text" /dev/stdout) <("$bin/tarn" -p -d "$dict" -f "$text") ||
  fail "write_marks's lines differ from tarn -p's"
cmp <($py "$work/mark_lines.py" "$dict" "$text") <("$bin/tarn" -p -d "$dict" -f "$text") ||
  fail "mark_file's lines differ from tarn -p's"
text_bytes=$(stat -c %s "$text")
echo
echo "-- marking: text $(awk -v b="$text_bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB (dict-gcide), $(wc -l < "$entries") entity names, $("$bin/tarn" -p -d "$dict" -f "$text" | wc -l) matches"
load
json=$work/mark.json
hyperfine --warmup 1 --runs 3 --style none --export-json "$json" \
  -n tarn "$bin/tarn -p -d $dict -f $text" \
  -n mark_file "$py $work/mark_count.py $dict $text" \
  -n mark_file_lines "$py $work/mark_lines.py $dict $text" \
  -n write_marks "$py $work/write_marks.py $dict $text /dev/null" \
  -n aho-corasick "$py $tw/aho.py $entries $text" >/dev/null
rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
echo "peak RSS:  tarn $(rss "$bin/tarn" -p -d "$dict" -f "$text") KiB, mark_file $(rss $py "$work/mark_count.py" "$dict" "$text") KiB, aho-corasick $(rss $py "$tw/aho.py" "$entries" "$text") KiB"
$py - "$json" "$text_bytes" <<'EOF'
import json, sys
runs = {r['command']: r for r in json.load(open(sys.argv[1]))['results']}
size = int(sys.argv[2])
print('%-16s %10s %10s %10s' % ('', 'mean s', 'stddev s', 'MB/s'))
for name in ('tarn', 'mark_file', 'mark_file_lines', 'write_marks', 'aho-corasick'):
    r = runs[name]
    print('%-16s %10.3f %10.3f %10.1f' % (name, r['mean'], r['stddev'], size / 1e6 / r['mean']))
m, a, t = runs['mark_file']['mean'], runs['aho-corasick']['mean'], runs['tarn']['mean']
print('ratio mark_file / aho-corasick:       %.3f (target at most 0.1)' % (m / a))
print('ratio mark_file / tarn -p:            %.3f (target at most 1.3)' % (m / t))
print('ratio mark_file_lines / tarn -p:      %.3f' % (runs['mark_file_lines']['mean'] / t))
print('ratio write_marks / tarn -p:          %.3f' % (runs['write_marks']['mean'] / t))
EOF

# ---- 3. Dask
corpus=$work/corpus
if [ ! -f "$corpus/done" ]; then
  rm -rf "$corpus"
  mkdir -p "$corpus"
  (cd "$corpus" && split -C 10000000 -d -a 4 "$text" part.)  # whole lines, 10 MB each
  copy=1
  while [ "$(du -sb "$corpus" | cut -f1)" -lt 1000000000 ]; do
    for f in "$corpus"/part.????; do cp "$f" "$f.$copy"; done
    copy=$((copy + 1))
  done
  touch "$corpus/done"
fi
files=$(ls "$corpus" | grep -c '^part')
bytes=$(du -sb --exclude=done "$corpus" | cut -f1)
echo
echo "-- Dask: examples/dask_mark.py --out, $files files, $(awk -v b="$bytes" 'BEGIN { printf "%.2f", b / 1e9 }') GB"
declare -A secs marking
for n in 1 2 4 8; do
  rm -rf "$work/results"
  load
  start=$(date +%s.%N)
  summary=$($py "$here/examples/dask_mark.py" "$dict" --out "$work/results" --workers "$n" "$corpus"/part.* 2>&1 >/dev/null |
    grep ' matches, ')
  secs[$n]=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { print e - s }')
  marking[$n]=$(echo "$summary" | sed 's/.* matches, \([0-9.]*\) s on .*/\1/')
  printf '%d workers: %7.2f s in all, %7.2f s marking once the workers are up (%7.1f MB/s)\n' "$n" \
    "${secs[$n]}" "${marking[$n]}" "$(awk -v b="$bytes" -v t="${marking[$n]}" 'BEGIN { print b / 1e6 / t }')"
done
one=$(ls "$corpus" | grep '^part' | head -1)
cmp "$work/results/$one.tarn" <("$bin/tarn" -p -d "$dict" -f "$corpus/$one") || fail "a Dask result differs from tarn -p"
rm -rf "$work/results"
cores=$(nproc)
for n in 2 4 8; do
  target=$(awk -v n="$n" -v c="$cores" 'BEGIN { print 0.7 * (n < c ? n : c) }')
  printf 'speed-up with %d workers: %.2f marking, %.2f in all with the cluster'"'"'s start (target at least %.1f)\n' \
    "$n" "$(awk -v a="${marking[1]}" -v b="${marking[$n]}" 'BEGIN { print a / b }')" \
    "$(awk -v a="${secs[1]}" -v b="${secs[$n]}" 'BEGIN { print a / b }')" "$target"
done
