#!/bin/bash
# tarn.sh - times the entity marker against the tools people use to mark many fixed strings.
#
#   bench/tarn.sh [build-dir]      (default: build; must be a Release build without sanitizers)
#
# Installs its peers and data from Debian packages: dict-gcide (running text, repeated to at least
# 100 MB), wamerican-insane (capitalised words) and iso-codes (country, subdivision and language
# names, many of several words) for at least 100,000 entity names, python3-ahocorasick, ripgrep,
# hyperfine and time. Then builds the entity automaton with kez_build and times, on the same text:
#   tarn -p             longest entity at each word start, with knowledge-base line numbers
#   Aho-Corasick        a small python3-ahocorasick script: longest matches at word starts
#   ripgrep             rg -F -o -b -f names (every fixed-string match with its byte offset)
#   cat                 cat text > /dev/null, the floor
# and prints MB/s for each, the ratios of tarn's wall time to the peers', peak RSS, and the md5 of
# tarn's result lines (a change made for speed must leave it as it was).
# Then the scaling table, side by side in one run:
#   tarn -p -j 1, 2, 4, 8 and all cores on at least 1 GB of the same text (repeated), read from a
#     file in the page cache and from a pipe: MB/s and speed-up over -j 1 (the floors: cat >
#     /dev/null for the file, cat | cat > /dev/null for the pipe);
#   peak RSS at 100 MB, 1 GB and 5 GB of input (from a pipe), with -j 1 and all cores;
#   10,000 files of 10 kB: one tarn -L over the list (one core, all cores) against xargs -P over one
#     tarn per file and the per-file loop.
set -euo pipefail
. "$(dirname "$0")/common.sh"

build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
release_build "$build" tarn kez_build

need_packages dict-gcide wamerican-insane iso-codes python3-ahocorasick ripgrep hyperfine time
py=/usr/bin/python3  # Debian's, which has the ahocorasick module

work=${TMPDIR:-/tmp}/kez_bench_tarn
mkdir -p "$work"
text=$work/text.txt
kb=$work/kb.tsv
entries=$work/entities.txt
names=$work/names.txt
dict=$work/entities.kez

# Running text: the dictionary's definitions, repeated until there are at least 100 MB.
if [ ! -s "$text" ]; then
  zcat /usr/share/dictd/gcide.dict.dz > "$work/one.txt"
  : > "$text"
  while [ "$(stat -c %s "$text")" -lt 100000000 ]; do cat "$work/one.txt" >> "$text"; done
  rm -f "$work/one.txt"
fi

# Knowledge base: one entity per line (name, kind); the entry list gives each name its line numbers.
$py - "$kb" <<'EOF'
import json, sys
rows = []
for w in open('/usr/share/dict/american-english-insane', encoding='utf-8'):
    w = w.rstrip('\n')
    if w[:1].isupper():
        rows.append((w, 'word'))
iso = '/usr/share/iso-codes/json/'
for key, kind in (('3166-1', 'country'), ('3166-2', 'subdivision'), ('639-3', 'language')):
    for item in json.load(open(iso + 'iso_' + key + '.json', encoding='utf-8'))[key]:
        for field in ('name', 'official_name', 'common_name'):
            if field in item:
                rows.append((item[field], kind))
with open(sys.argv[1], 'w', encoding='utf-8') as out:
    for name, kind in rows:
        out.write(name + '\t' + kind + '\n')
EOF
awk -F'\t' '{ if ($1 in n) n[$1] = n[$1] ";" NR; else n[$1] = NR } END { for (k in n) print k "|" n[k] }' "$kb" |
  LC_ALL=C sort > "$entries"
sed 's/|[^|]*$//' "$entries" > "$names"
"$bin/kez_build" -i "$entries" -o "$dict"

cat > "$work/aho.py" <<'EOF'
# Longest fixed-string matches that start at a word start and end at a word boundary, with the
# byte positions and line numbers of each: the usual Aho-Corasick pass over a text.
import sys, ahocorasick
A = ahocorasick.Automaton()
for line in open(sys.argv[1], 'rb'):
    name, _, nums = line.rstrip(b'\n').rpartition(b'|')
    name = name.decode('latin-1')
    A.add_word(name, (len(name), nums.decode('latin-1')))
A.make_automaton()
word = set(chr(c) for c in range(256) if chr(c).isalnum() or c >= 128)
results = []
base = 0
with open(sys.argv[2], 'rb') as f:
    for raw in f:
        line = raw.decode('latin-1')
        n = len(line)
        for end, (length, nums) in A.iter_long(line):
            start = end - length + 1
            if start > 0 and line[start - 1] != ' ':
                continue
            if end + 1 < n and line[end + 1] in word:
                continue
            results.append('%s\t%d\t%d\t%s\n' % (nums, base + start + 1, base + end + 1, line[start:end + 1]))
        base += n
sys.stdout.write(''.join(results))
EOF

mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'; }
text_bytes=$(stat -c %s "$text")
echo "== tarn benchmark"
echo "machine:   $(uname -srm), $(nproc) cores, $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -1)"
echo "compiler:  $(g++ --version | head -1)"
echo "build:     $build ($type, sanitizers ${sanitize:-OFF})"
echo "text:      $(mb "$text_bytes") MB, $(wc -l < "$text") lines (dict-gcide, repeated)"
echo "entities:  $(wc -l < "$entries") names, $(grep -c ' ' "$names") of several words, from $(wc -l < "$kb") knowledge-base lines"
echo "automaton: $(stat -c %s "$dict") bytes"
echo "peers:     python3-ahocorasick $(dpkg-query -W -f='${Version}' python3-ahocorasick), $(rg --version | head -1), python $($py -c 'import platform; print(platform.python_version())')"
echo "load:      $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) before the runs"

cat "$text" > /dev/null  # into the page cache; hyperfine warms each command once more
json=$work/times.json
hyperfine --warmup 1 --runs 3 --style basic --export-json "$json" \
  -n tarn "$bin/tarn -p -d $dict -f $text" \
  -n aho-corasick "$py $work/aho.py $entries $text" \
  -n ripgrep "rg -F -o -b -f $names $text" \
  -n cat "cat $text" >/dev/null

rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
tarn_rss=$(rss "$bin/tarn" -p -d "$dict" -f "$text")
result_bytes=$("$bin/tarn" -p -d "$dict" -f "$text" | wc -c)
aho_rss=$(rss $py "$work/aho.py" "$entries" "$text")
rg_rss=$(rss rg -F -o -b -f "$names" "$text")
echo "tarn:      $("$bin/tarn" -p -d "$dict" -f "$text" | wc -l) result lines, $(mb "$result_bytes") MB, md5 $("$bin/tarn" -p -d "$dict" -f "$text" | md5sum | cut -d' ' -f1)"

$py - "$json" "$text_bytes" <<EOF
import json, sys
runs = {r['command']: r for r in json.load(open(sys.argv[1]))['results']}
size = int(sys.argv[2])
print('%-14s %10s %10s %10s' % ('', 'mean s', 'stddev s', 'MB/s'))
for name in ('tarn', 'aho-corasick', 'ripgrep', 'cat'):
    r = runs[name]
    print('%-14s %10.3f %10.3f %10.1f' % (name, r['mean'], r['stddev'], size / 1e6 / r['mean']))
t = runs['tarn']['mean']
print('ratio tarn / aho-corasick wall time: %.3f (target at most 0.2)' % (t / runs['aho-corasick']['mean']))
print('ratio tarn / ripgrep wall time:      %.3f (target at most 0.1)' % (t / runs['ripgrep']['mean']))
print('ratio tarn / cat wall time:          %.3f' % (t / runs['cat']['mean']))
EOF
dict_bytes=$(stat -c %s "$dict")
awk -v r="$tarn_rss" -v d="$dict_bytes" -v o="$result_bytes" -v a="$aho_rss" -v g="$rg_rss" 'BEGIN {
  limit = 2 * (d + o) / 1024
  printf "peak RSS: tarn %d KiB (target below 2 x (automaton + results) = %d KiB), aho-corasick %d KiB, ripgrep %d KiB\n", r, limit, a, g
}'

# ---- Scaling: every core, flat memory, many files.
big=$work/big.txt
if [ ! -s "$big" ] || [ "$(stat -c %s "$big")" -lt 1000000000 ]; then
  : > "$big"
  while [ "$(stat -c %s "$big")" -lt 1000000000 ]; do cat "$text" >> "$big"; done
fi
big_bytes=$(stat -c %s "$big")
cores=$(nproc)
echo
echo "== tarn scaling: $(mb "$big_bytes") MB of text ($(basename "$text") repeated), $cores cores"
echo "load:      $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) before the runs"
cat "$big" > /dev/null
declare -A mean rss
timed cat 3 "cat $big > /dev/null"
timed catpipe 3 "cat $big | cat > /dev/null"
thread_counts="1 2 4 8 $cores"
for j in $thread_counts; do
  timed "file$j" 3 "$bin/tarn -p -j $j -d $dict -f $big > /dev/null"
  timed "pipe$j" 3 "cat $big | $bin/tarn -p -j $j -d $dict > /dev/null"
done
md5_one=$("$bin/tarn" -p -d "$dict" -f "$big" | md5sum | cut -d' ' -f1)
md5_all=$(cat "$big" | "$bin/tarn" -p -j "$cores" -d "$dict" | md5sum | cut -d' ' -f1)
echo "md5 of the result lines: -j 1 from the file $md5_one, -j $cores from a pipe $md5_all"
[ "$md5_one" = "$md5_all" ] || echo "RESULT LINES DIFFER"
printf '%-10s %10s %10s %10s %10s %10s\n' threads 'file MB/s' speed-up 'pipe MB/s' speed-up 'goal'
for j in $thread_counts; do
  python3 - "$big_bytes" "$j" "${mean[file1]}" "${mean[file$j]}" "${mean[pipe1]}" "${mean[pipe$j]}" <<'EOF2'
import sys
size, j = int(sys.argv[1]), int(sys.argv[2])
f1, fj, p1, pj = map(float, sys.argv[3:])
goal = '%.1f' % (0.8 * j) if j <= 8 else '-'
print('%-10s %10.1f %10.2f %10.1f %10.2f %10s' % ('-j %d' % j, size / 1e6 / fj, f1 / fj, size / 1e6 / pj, p1 / pj, goal))
EOF2
done
echo "cat $(basename "$big") > /dev/null: $(python3 -c "print('%.1f' % ($big_bytes / 1e6 / ${mean[cat]}))") MB/s (the floor); -j $cores from the file: $(ratio "${mean[cat]}" "${mean[file$cores]}") of it (goal: at least 3 GB/s)"
echo "cat $(basename "$big") | cat > /dev/null: $(python3 -c "print('%.1f' % ($big_bytes / 1e6 / ${mean[catpipe]}))") MB/s (the floor of a pipe); -j $cores from a pipe: $(ratio "${mean[catpipe]}" "${mean[pipe$cores]}") of it"

# Peak RSS against the input's size: the text repeated through a pipe.
repeat_text() { (while :; do cat "$text" || exit 0; done) | head -c "$1" || true; }
printf '%-10s %14s %14s\n' input "RSS -j 1 KiB" "RSS -j $cores KiB"
for size in 100000000 1000000000 5000000000; do
  r1=$(repeat_text "$size" | /usr/bin/time -f %M "$bin/tarn" -p -d "$dict" 2>&1 >/dev/null | tail -1)
  rn=$(repeat_text "$size" | /usr/bin/time -f %M "$bin/tarn" -p -j "$cores" -d "$dict" 2>&1 >/dev/null | tail -1)
  printf '%-10s %14s %14s\n' "$(mb "$size") MB" "$r1" "$rn"
  [ "$size" = 100000000 ] && { first1=$r1; firstn=$rn; }
  last1=$r1
  lastn=$rn
done
echo "5 GB against 100 MB: -j 1 $(ratio "$last1" "$first1" 3), -j $cores $(ratio "$lastn" "$firstn" 3) (goal: at most 1.10)"

# Many small files: 10,000 files of 10 kB cut from the text.
files=$work/files
if [ ! -f "$files/list" ]; then
  rm -rf "$files"
  mkdir -p "$files"
  head -c 100000000 "$text" | split -b 10000 -a 5 - "$files/f"
  ls "$files"/f* > "$files/list"
fi
nfiles=$(wc -l < "$files/list")
echo
echo "== $nfiles files of 10 kB"
echo "load:      $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
timed list1 3 "$bin/tarn -p -d $dict -L $files/list > /dev/null"
timed "list$cores" 3 "$bin/tarn -p -j $cores -d $dict -L $files/list > /dev/null"
# once() NAME COMMAND: like timed, one run without a warm-up (each starts 10,000 processes).
once() {
  hyperfine --runs 1 --style none --export-json "$work/t.json" -n "$1" "$2" >/dev/null 2>&1 || fail "$1 failed: $2"
  mean[$1]=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$work/t.json")
}
once xargs "xargs -P $cores -I{} $bin/tarn -p -d $dict -f {} < $files/list > /dev/null"
once loop "while read -r f; do $bin/tarn -p -d $dict -f \"\$f\"; done < $files/list > /dev/null"
printf '%-36s %10s %10s\n' '' 'wall s' 'files/s'
for name in list1 "list$cores" xargs loop; do
  case $name in
    list1) what="tarn -L list (one core)" ;;
    list$cores) what="tarn -j $cores -L list" ;;
    xargs) what="xargs -P $cores, one tarn per file" ;;
    loop) what="per-file loop (one core)" ;;
  esac
  printf '%-36s %10.3f %10.0f\n' "$what" "${mean[$name]}" "$(python3 -c "print($nfiles / ${mean[$name]})")"
done
echo "per-file loop / tarn -L on one core: $(ratio "${mean[loop]}" "${mean[list1]}" 1)x (goal: at least 10x)"
echo "xargs -P $cores / tarn -j $cores -L:      $(ratio "${mean[xargs]}" "${mean[list$cores]}" 1)x"
echo "load:      $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) after the runs"
