#!/bin/bash
# escape.sh - times uescape against cat on the same 100 MB of UTF-8 text.
#
#   bench/escape.sh [build-dir]    (default: build; must be a Release build without sanitizers)
#
# Installs wpolish (the Polish word list, UTF-8, about one two-byte character in every ten
# bytes) and hyperfine from Debian packages when they are missing, repeats the word list to
# 100,000,000 bytes under /tmp, checks the escaped output, and times both programs reading the
# file and writing to /dev/null. Prints the machine, compiler, build type, input and output
# sizes and the ratio of uescape's wall time to cat's (target: at most 3).
set -euo pipefail
. "$(dirname "$0")/common.sh"

build=${1:-build}
release_build "$build" uescape
# The flags uescape was compiled with, as the build used them (the cache may hold other ones).
flags=$(sed -n 's/^CXX_FLAGS = //p' "$build/escape/CMakeFiles/uescape.dir/flags.make" 2>/dev/null)
uescape=$bin/uescape

need_packages wpolish hyperfine python3

work=${TMPDIR:-/tmp}/kez_bench_escape
mkdir -p "$work"
text=$work/polish-100MB.txt
size=100000000
if [ ! -s "$text" ] || [ "$(stat -c %s "$text")" -ne $size ]; then
  : > "$work/long.txt"
  while [ "$(stat -c %s "$work/long.txt")" -lt $size ]; do cat /usr/share/dict/polish >> "$work/long.txt"; done
  head -c $size "$work/long.txt" > "$text"
  rm -f "$work/long.txt"
fi

# The output must be what the escaping gives: check it against a byte-by-byte model on the
# first megabyte (the model is slow), and count the whole output.
head -c 1000000 "$text" > "$work/head.txt"
python3 - "$work/head.txt" "$uescape" <<'PY'
import subprocess, sys
data = open(sys.argv[1], "rb").read()
out, due = [], True
for b in data:
    if b == 0:
        break
    if b < 128:
        out.append(bytes([b])); due = True
    else:
        out.append((b"\\u" if due else b"") + b"%X" % b); due = not due
got = subprocess.run([sys.argv[2]], input=data, stdout=subprocess.PIPE, check=True).stdout
if got != b"".join(out):
    sys.exit("escape.sh: uescape's output differs from the byte-by-byte escaping")
PY

high=$(LC_ALL=C tr -d '\000-\177' < "$text" | wc -c)
echo "machine:  $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) CPUs online; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "compiler: $compiler ($("$compiler" --version | head -1)), flags $flags"
echo "build:    $type, sanitizers ${sanitize:-OFF}"
echo "input:    $(stat -c %s "$text") bytes of /usr/share/dict/polish repeated, $high of them 128 or above"
echo "output:   $("$uescape" < "$text" | wc -c) bytes from uescape"
echo "peer:     $(cat --version | head -1)"
echo

hyperfine --warmup 1 --runs 3 --export-json "$work/times.json" \
  -n uescape "$uescape < $text" -n cat "cat < $text"

python3 - "$work/times.json" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
u, c = runs["uescape"], runs["cat"]
print(f"uescape: mean {u['mean'] * 1000:.1f} ms, min {u['min'] * 1000:.1f} ms "
      f"(user {u['user'] * 1000:.1f} ms, system {u['system'] * 1000:.1f} ms)")
print(f"cat:     mean {c['mean'] * 1000:.1f} ms, min {c['min'] * 1000:.1f} ms "
      f"(user {c['user'] * 1000:.1f} ms, system {c['system'] * 1000:.1f} ms)")
print(f"uescape / cat, wall time: {u['mean'] / c['mean']:.2f} by means, {u['min'] / c['min']:.2f} by minima "
      f"(target: at most 3)")
PY
