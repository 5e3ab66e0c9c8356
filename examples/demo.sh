#!/bin/sh
# Marks the entities of a short letter: builds the entity automaton from entities.txt (derived from
# the knowledge base kb.tsv, one entry "name|line numbers" per line, in LC_ALL=C order) with
# kez_build, then runs tarn on text.txt. Each result line: knowledge-base line numbers, the
# positions of the first and last byte of the name in text.txt, and the name, separated by tabs.
set -e
bin=${1:-build/bin}
here=$(dirname "$0")
out=${TMPDIR:-/tmp}/kez_demo.$$
trap 'rm -f "$out"' EXIT
"$bin/kez_build" -i "$here/entities.txt" -o "$out"
echo "# kb lines	first	last	name	(from $here/text.txt)"
"$bin/tarn" -p -d "$out" -f "$here/text.txt"
