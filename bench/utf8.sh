#!/bin/bash
# utf8.sh - kez_spell -e 1 with and without -u against hunspell -a on misspellings of words with
# non-ASCII letters, and kez_accent -u restoring words whose accents were taken off, in French,
# German, Polish and Spanish.
#
#   bench/utf8.sh [build-dir] [words-per-kind]   (default: build, 300; a Release build)
#
# Installs wfrench, wngerman, wpolish, wspanish, hunspell with the Debian dictionary of each
# language (fr_FR, de_DE, pl_PL, es_ES), time and python3 when they are missing. For each language
# the Debian list, byte-sorted, is built with kez_build; then with a fixed seed, from words of
# three characters or more that hold a non-ASCII letter:
#   - one-character misspellings: one character removed, added, changed or two adjacent ones
#     swapped (the letters added or changed are letters of the list);
#   - accent-only misspellings: one accented letter with its accent taken off;
# each redrawn until it is no word of the list, not even with its first letter lowered.
# For each tool it prints the share of misspellings whose intended word is among the suggestions
# and is the first one (capitalised when the misspelling is: the tools give its suggestions so),
# and the wall time of a run over all of them (after a warm-up): for the two kez_spell runs the
# median of 9 rounds in which they alternate (a run takes a few milliseconds, so one alone is
# mostly noise), for hunspell one run; with the ratios kez_spell -u / kez_spell and
# kez_spell -u / hunspell. Then kez_accent -u, with an accent
# file made from the list's letters, on every intended word with all its accents taken off: the
# share whose intended word is among the results. The machine's load is printed before and after.
set -euo pipefail
. "$(dirname "$0")/common.sh"

build=${1:-build}
per_kind=${2:-300}
release_build "$build" kez_build kez_spell kez_accent
need_packages wfrench wngerman wpolish wspanish hunspell hunspell-fr hunspell-de-de hunspell-pl hunspell-es time python3

work=${TMPDIR:-/tmp}/kez_bench_utf8
mkdir -p "$work"
echo "machine: $(uname -m), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "compiler: $compiler; build: $type"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$bin" "$work" "$per_kind" <<'PY'
import os, random, subprocess, sys, time, unicodedata

bin_dir, work, per_kind = sys.argv[1], sys.argv[2], int(sys.argv[3])
langs = [("french", "fr_FR"), ("ngerman", "de_DE"), ("polish", "pl_PL"), ("spanish", "es_ES")]

def bare(ch):  # the letter without its marks
    d = unicodedata.normalize("NFD", ch)
    return "".join(c for c in d if not unicodedata.combining(c))

def run(cmd, data):
    t = time.perf_counter()
    out = subprocess.run(cmd, input=data, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False).stdout
    return out, time.perf_counter() - t

def timed(cmd, data):
    run(cmd, data)  # warm-up
    return run(cmd, data)

def timed_side_by_side(cmds, data, rounds=9):
    # The commands alternate, round after round; each gets its output and its median time.
    for cmd in cmds:
        run(cmd, data)  # warm-up
    outs, times = [None] * len(cmds), [[] for _ in cmds]
    for _ in range(rounds):
        for k, cmd in enumerate(cmds):
            outs[k], t = run(cmd, data)
            times[k].append(t)
    return [(out, sorted(ts)[len(ts) // 2]) for out, ts in zip(outs, times)]

def kez_suggestions(out):
    res = []
    for line in out.decode("utf-8", "surrogateescape").split("\n")[:-1]:
        word, _, rest = line.partition(":")
        rest = rest.strip()
        res.append([] if rest in ("*not found*", "*OK*") else rest.split(", "))
    return res

def hunspell_suggestions(out):
    res = []
    for line in out.decode("utf-8", "surrogateescape").split("\n")[1:]:
        if line.startswith("&"):
            res.append(line.split(": ", 1)[1].split(", "))
        elif line.startswith(("#", "*", "+", "-")):
            res.append([])
    return res

def score(sugg, pairs):
    # A misspelling that begins with a capital gets its suggestions capitalised like it: the
    # intended word counts with its first letter raised too.
    def forms(m, w):
        return {w, w[:1].upper() + w[1:]} if m[:1].isupper() else {w}
    among = sum(1 for s, (m, w) in zip(sugg, pairs) if forms(m, w) & set(s))
    first = sum(1 for s, (m, w) in zip(sugg, pairs) if s and s[0] in forms(m, w))
    n = len(pairs)
    return 100.0 * among / n, 100.0 * first / n

rows = []
accent_rows = []
for lang, hun in langs:
    raw = open("/usr/share/dict/" + lang, "rb").read().decode("utf-8").split("\n")
    words = sorted(set(w for w in raw if w), key=lambda w: w.encode())
    lst = os.path.join(work, lang + ".sorted")
    open(lst, "wb").write(("\n".join(words) + "\n").encode())
    dic = os.path.join(work, lang + ".kez")
    subprocess.run([os.path.join(bin_dir, "kez_build"), "-i", lst, "-o", dic], check=True)
    known = set(words)
    letters = sorted(set(c for w in words for c in w if c.isalpha()))
    rng = random.Random(18)
    pool = [w for w in words if len(w) >= 3 and any(ord(c) > 127 for c in w)]

    def unknown(m):
        return m not in known and m[:1].lower() + m[1:] not in known

    def one_edit(w):
        for _ in range(100):
            i = rng.randrange(len(w))
            k = rng.randrange(4)
            if k == 0: m = w[:i] + w[i + 1:]
            elif k == 1: m = w[:i] + rng.choice(letters) + w[i:]
            elif k == 2: m = w[:i] + rng.choice(letters) + w[i + 1:]
            else:
                if i + 1 >= len(w): continue
                m = w[:i] + w[i + 1] + w[i] + w[i + 2:]
            if m != w and unknown(m): return m
        return None

    def accent_off(w):
        at = [i for i, c in enumerate(w) if bare(c) != c and len(bare(c)) == 1]
        rng.shuffle(at)
        for i in at:
            m = w[:i] + bare(w[i]) + w[i + 1:]
            if unknown(m): return m
        return None

    kinds = {}
    for kind, make in (("one character", one_edit), ("accent only", accent_off)):
        pairs = []
        while len(pairs) < per_kind:
            w = rng.choice(pool)
            m = make(w)
            if m is not None: pairs.append((m, w))
        kinds[kind] = pairs
    allpairs = kinds["one character"] + kinds["accent only"]
    data = ("\n".join(m for m, _ in allpairs) + "\n").encode()
    results = {}
    (out_b, t_b), (out_u, t_u) = timed_side_by_side(
        [[os.path.join(bin_dir, "kez_spell"), "-e", "1", "-d", dic],
         [os.path.join(bin_dir, "kez_spell"), "-u", "-e", "1", "-d", dic]], data)
    results["kez_spell -e 1"] = (kez_suggestions(out_b), t_b)
    results["kez_spell -u -e 1"] = (kez_suggestions(out_u), t_u)
    out, t = timed(["hunspell", "-a", "-d", hun, "-i", "utf-8"], data)
    results["hunspell -a"] = (hunspell_suggestions(out), t)
    for tool, (sugg, t) in results.items():
        assert len(sugg) == len(allpairs), (tool, len(sugg), len(allpairs))
        off = 0
        cells = []
        for kind, pairs in kinds.items():
            cells.append(score(sugg[off:off + len(pairs)], pairs))
            off += len(pairs)
        rows.append((lang, tool, cells, t, len(allpairs)))
    tb, tu, th = (results[k][1] for k in ("kez_spell -e 1", "kez_spell -u -e 1", "hunspell -a"))
    rows.append((lang, "ratios", None, (tu / tb, tu / th), 0))

    # kez_accent -u: an accent file from the list's letters, then every intended word with all
    # its accents taken off.
    forms = {}
    for c in letters:
        b = bare(c)
        if b != c and len(b) == 1: forms.setdefault(b, []).append(c)
    acc = os.path.join(work, lang + ".accents")
    open(acc, "wb").write(("#\n" + "".join(b + " " + "".join(f) + "\n" for b, f in sorted(forms.items()))).encode())
    intended = sorted(set(w for _, w in allpairs))
    stripped = ["".join(bare(c) if len(bare(c)) == 1 else c for c in w) for w in intended]
    out, t = timed([os.path.join(bin_dir, "kez_accent"), "-u", "-a", acc, "-d", dic],
                   ("\n".join(stripped) + "\n").encode())
    sugg = kez_suggestions(out)
    among = sum(1 for s, w in zip(sugg, intended) if w in s)
    accent_rows.append((lang, len(intended), 100.0 * among / len(intended), t))

print()
print("%-8s %-18s %21s %21s %9s %7s" % ("list", "tool", "one character", "accent only", "time", "words"))
print("%-8s %-18s %10s %10s %10s %10s" % ("", "", "among %", "first %", "among %", "first %"))
for lang, tool, cells, t, n in rows:
    if cells is None:
        print("%-8s %-18s -u / bytes %.2fx (goal <= 1.5x), -u / hunspell %.3fx (goal <= 0.05x)" % (lang, tool, t[0], t[1]))
        continue
    (a1, f1), (a2, f2) = cells
    print("%-8s %-18s %10.1f %10.1f %10.1f %10.1f %8.4fs %7d" % (lang, tool, a1, f1, a2, f2, t, n))
print()
print("kez_accent -u on the intended words with their accents taken off")
for lang, n, among, t in accent_rows:
    print("%-8s %5d words: intended word among the results %.1f %% (goal 100 %%), %.3fs" % (lang, n, among, t))
PY
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
