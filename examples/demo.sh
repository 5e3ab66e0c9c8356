#!/bin/sh
# Builds a small automaton from the bundled word list and shows it arc by arc.
set -e
bin=${1:-build/bin}
here=$(dirname "$0")
out=${TMPDIR:-/tmp}/kez_demo.$$
trap 'rm -f "$out"' EXIT
"$bin/kez_build" -i "$here/words.txt" -o "$out"
"$bin/kez_dump" "$out"
