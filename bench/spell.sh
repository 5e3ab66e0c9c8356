#!/bin/bash
# spell.sh - times the spelling corrector kez_spell against hunspell and aspell on the same
# misspellings and the same correct words, and measures how often each finds the intended word.
#
#   bench/spell.sh [build-dir]    (default: build; must be a Release build without sanitizers)
#
# Installs wamerican-insane (663k English words), hunspell with hunspell-en-us, aspell with
# aspell-en, hyperfine and time from Debian packages when they are missing. Builds the byte-sorted
# list (LC_ALL=C sort -u) with kez_build. The words come from that list, restricted to words of at
# least three ASCII letters that aspell (list) and hunspell (-l) also accept, so that every tool
# knows the intended words; with a fixed seed:
#   - 10,000 correct words;
#   - 10,000 other words, each with one random edit (insertion, deletion or substitution of a
#     letter a-z, or transposition of two adjacent letters), redrawn until the result is not in the
#     list, not even with its first letter lowered: the misspellings, each with its intended word.
# Checks that kez_spell accepts every correct word and finds every intended word at -e 1, then
# times, each after one warm-up, side by side:
#   1. the misspellings, three runs each: kez_spell -e 1, kez_spell -e 2, aspell -a, and hunspell -a
#      on the first 300 of them (about 28 ms a word), scaled to 10,000;
#   2. the correct words, 40 runs each (a run takes some milliseconds): kez_spell (-e 1), aspell
#      list, hunspell -l.
# Prints the machine, compiler, build type, sizes, wall times, words/s, peak RSS (GNU time), the
# ratios with their targets (kez_spell -e 1 at most 0.1 x aspell -a, -e 2 at most 0.5 x aspell -a,
# the correct words at most 1.0 x aspell list) and, for each tool, the share of misspellings whose
# intended word is among the suggestions and is the first one, with the mean number of suggestions.
set -euo pipefail
. "$(dirname "$0")/common.sh"

build=${1:-build}
release_build "$build" kez_build kez_spell
flags=$(sed -n 's/^CXX_FLAGS = //p' "$build/spell/CMakeFiles/kez_spell_lib.dir/flags.make" 2>/dev/null || true)

need_packages wamerican-insane hunspell hunspell-en-us aspell aspell-en hyperfine time python3

work=${TMPDIR:-/tmp}/kez_bench_spell
mkdir -p "$work"
export LC_ALL=C
en=$work/en.sorted
[ -s "$en" ] || sort -u /usr/share/dict/american-english-insane > "$en"
"$bin/kez_build" -i "$en" -o "$work/en.kez"

# A pool of words drawn with a fixed seed, then the words of it that both peers accept.
python3 - "$en" "$work/pool" <<'PY'
import random, re, sys
words = open(sys.argv[1], "rb").read().split(b"\n")[:-1]
letters = [w for w in words if re.fullmatch(rb"[A-Za-z]{3,}", w)]
pool = random.Random(20261231).sample(letters, 150000)
open(sys.argv[2], "wb").write(b"".join(w + b"\n" for w in pool))
PY
aspell -d en_US list < "$work/pool" | sort -u > "$work/pool.aspell_rejects"
hunspell -d en_US -l < "$work/pool" | sort -u > "$work/pool.hunspell_rejects"
python3 - "$en" "$work" <<'PY' || fail "fewer than 20,000 words of the pool are known to all three"
import random, sys
words = set(open(sys.argv[1], "rb").read().split(b"\n")[:-1])
work = sys.argv[2]
def lines(name):
    return open(f"{work}/{name}", "rb").read().split(b"\n")[:-1]
rejected = set(lines("pool.aspell_rejects")) | set(lines("pool.hunspell_rejects"))
common = [w for w in lines("pool") if w not in rejected]
assert len(common) >= 20000, len(common)
correct, bases = common[:10000], common[10000:20000]
rng = random.Random(5)
abc = b"abcdefghijklmnopqrstuvwxyz"
def edit(w):
    while True:
        at = rng.randrange(len(w))
        kind = rng.randrange(4)
        if kind == 0:
            v = w[:at] + bytes([rng.choice(abc)]) + w[at:]
        elif kind == 1:
            v = w[:at] + w[at + 1:]
        elif kind == 2:
            v = w[:at] + bytes([rng.choice(abc)]) + w[at + 1:]
        else:
            if at + 1 >= len(w):
                continue
            v = w[:at] + w[at + 1:at + 2] + w[at:at + 1] + w[at + 2:]
        # Not a word, and not a capitalised word that kez_spell accepts in lower case.
        if v not in words and v[:1].lower() + v[1:] not in words:
            return v
miss = [edit(w) for w in bases]
open(f"{work}/correct", "wb").write(b"".join(w + b"\n" for w in correct))
open(f"{work}/miss", "wb").write(b"".join(w + b"\n" for w in miss))
open(f"{work}/intended", "wb").write(b"".join(w + b"\n" for w in bases))
PY
head -300 "$work/miss" > "$work/miss300"
head -300 "$work/intended" > "$work/intended300"
# In -a mode a line that begins with ^ is checked as text, whatever follows.
sed 's/^/^/' "$work/miss" > "$work/miss.pipe"
sed 's/^/^/' "$work/miss300" > "$work/miss300.pipe"

echo "machine:  $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) CPUs online; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "compiler: $compiler ($("$compiler" --version | head -1)), flags $flags"
echo "build:    $type, sanitizers ${sanitize:-OFF}"
echo "peers:    $(aspell -v | head -1) with aspell-en $(dpkg-query -W -f '${Version}' aspell-en) (-d en_US);"
echo "          hunspell $(dpkg-query -W -f '${Version}' hunspell) with hunspell-en-us $(dpkg-query -W -f '${Version}' hunspell-en-us) (-d en_US)"
echo "input:    wamerican-insane: $(wc -l < "$en") words, $(stat -c %s "$en") bytes, byte-sorted; kez file $(stat -c %s "$work/en.kez") bytes"
echo "          10,000 misspellings (one edit each, mean length $(awk '{ s += length($0) } END { printf "%.2f", s / NR }' "$work/miss") bytes), 10,000 correct words"

# The outputs must be sound before they are timed.
"$bin/kez_spell" -d "$work/en.kez" < "$work/correct" > "$work/correct.kez"
[ "$(grep -c ': \*OK\*$' "$work/correct.kez")" = 10000 ] || fail "kez_spell does not accept every correct word"
[ "$(aspell -d en_US list < "$work/correct" | wc -l)" = 0 ] || fail "aspell list rejects correct words"
[ "$(hunspell -d en_US -l < "$work/correct" | wc -l)" = 0 ] || fail "hunspell -l rejects correct words"
"$bin/kez_spell" -e 1 -d "$work/en.kez" < "$work/miss" > "$work/miss.kez1"
"$bin/kez_spell" -e 2 -d "$work/en.kez" < "$work/miss" > "$work/miss.kez2"
aspell -d en_US -a < "$work/miss.pipe" > "$work/miss.aspell"
hunspell -d en_US -a < "$work/miss300.pipe" > "$work/miss300.hunspell"

# Share of misspellings whose intended word is among the suggestions, and first; mean suggestions.
quality() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys
form, out_name, intended_name = sys.argv[1:]
intended = open(intended_name, "rb").read().split(b"\n")[:-1]
out = open(out_name, "rb").read().split(b"\n")[:-1]
lists = []
if form == "kez":  # word: a, b, c | word: *not found*
    for line in out:
        rest = line.split(b":", 1)[1] if b": " in line else b""
        rest = rest[1:] if rest.startswith(b" ") else rest
        lists.append([] if rest in (b"*not found*", b"*OK*", b"") else rest.split(b", "))
else:  # -a: a header, then per input line "& word n off: a, b" / "# word off" / "*", and an empty line
    current = []
    for line in out[1:]:
        if line == b"":
            lists.append(current)
            current = []
        elif line.startswith(b"&"):
            current = current + line.split(b": ", 1)[1].split(b", ")
assert len(lists) == len(intended), (out_name, len(lists), len(intended))
among = sum(1 for w, s in zip(intended, lists) if w in s)
first = sum(1 for w, s in zip(intended, lists) if s and s[0] == w)
mean = sum(len(s) for s in lists) / len(lists)
n = len(lists)
print(f"intended word among the suggestions {100 * among / n:5.1f} %, first {100 * first / n:5.1f} %, {mean:6.1f} suggestions a word")
PY
}
among_kez1=$(python3 -c '
import sys
i = open(sys.argv[1], "rb").read().split(b"\n")[:-1]
o = open(sys.argv[2], "rb").read().split(b"\n")[:-1]
print(sum(1 for w, l in zip(i, o) if w in l.split(b": ", 1)[1].split(b", ")) if len(i) == len(o) else -1)' \
  "$work/intended" "$work/miss.kez1")
[ "$among_kez1" = 10000 ] || fail "kez_spell -e 1 misses intended words one edit away ($among_kez1 of 10000 found)"
echo

declare -A mean rss
# time_runs name words command [runs]: runs runs (three unless given) after one warm-up, mean wall
# time in seconds, words/s and peak RSS.
time_runs() {
  timed "$1" "${4:-3}" "$3"
  printf '  %-34s %9.4f s  %10.0f words/s  %8d kB peak RSS\n' "$1" "${mean[$1]}" \
    "$(python3 -c 'import sys; print(float(sys.argv[1]) / float(sys.argv[2]))' "$2" "${mean[$1]}")" "${rss[$1]}"
}

echo "10,000 misspellings, suggestions:"
time_runs "kez_spell -e 1" 10000 "$bin/kez_spell -e 1 -d $work/en.kez < $work/miss > /dev/null"
time_runs "kez_spell -e 2" 10000 "$bin/kez_spell -e 2 -d $work/en.kez < $work/miss > /dev/null"
time_runs "aspell -a" 10000 "aspell -d en_US -a < $work/miss.pipe > /dev/null"
time_runs "hunspell -a (300 words)" 300 "hunspell -d en_US -a < $work/miss300.pipe > /dev/null"
mean[hunspell -a]=$(python3 -c 'import sys; print(float(sys.argv[1]) * 10000 / 300)' "${mean[hunspell -a (300 words)]}")
printf '  %-34s %9.4f s  (scaled from 300 words)\n' "hunspell -a, 10,000 words" "${mean[hunspell -a]}"
echo "10,000 correct words, checking:"
# These runs take some milliseconds each, so that three of them say little on a shared machine.
time_runs "kez_spell (correct words)" 10000 "$bin/kez_spell -d $work/en.kez < $work/correct > /dev/null" 40
time_runs "aspell list" 10000 "aspell -d en_US list < $work/correct > /dev/null" 40
time_runs "hunspell -l" 10000 "hunspell -d en_US -l < $work/correct > /dev/null" 40
echo

echo "ratios (wall time by means of 3 runs, of 40 for the correct words):"
r=$(ratio "${mean[kez_spell -e 1]}" "${mean[aspell -a]}" 3)
echo "  kez_spell -e 1 / aspell -a:                 $r (target: at most 0.1: $(verdict "$r" 0.1))"
r=$(ratio "${mean[kez_spell -e 2]}" "${mean[aspell -a]}" 3)
echo "  kez_spell -e 2 / aspell -a:                 $r (target: at most 0.5: $(verdict "$r" 0.5))"
r=$(ratio "${mean[kez_spell (correct words)]}" "${mean[aspell list]}" 3)
echo "  kez_spell / aspell list (correct words):    $r (target: at most 1.0: $(verdict "$r" 1.0))"
echo "  kez_spell -e 1 / hunspell -a (scaled):      $(ratio "${mean[kez_spell -e 1]}" "${mean[hunspell -a]}" 3)"
echo "  kez_spell -e 2 / hunspell -a (scaled):      $(ratio "${mean[kez_spell -e 2]}" "${mean[hunspell -a]}" 3)"
echo "  kez_spell / hunspell -l (correct words):    $(ratio "${mean[kez_spell (correct words)]}" "${mean[hunspell -l]}" 3)"
echo

echo "the intended word of each misspelling:"
echo "  kez_spell -e 1:           $(quality kez "$work/miss.kez1" "$work/intended")"
echo "  kez_spell -e 2:           $(quality kez "$work/miss.kez2" "$work/intended")"
echo "  aspell -a:                $(quality pipe "$work/miss.aspell" "$work/intended")"
echo "  hunspell -a (300 words):  $(quality pipe "$work/miss300.hunspell" "$work/intended300")"
echo "  (kez_spell lists every dictionary word within the distance, ranked by cost, then in descending"
echo "   byte order; the peers rank by their own likelihood.)"
