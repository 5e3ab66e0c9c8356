#!/bin/sh
# guess.sh - writes the word list of a guessing index (an a tergo index for kez_guess).
#
# Reads lines of (inflected form, base form, tags), separated by tabs, and writes one line per
# form: the form written backwards, the filler, the annotation separator, the end letter, the
# letters that make the base form from the stem, the separator again and the tags. The list comes
# out sorted by bytes and without duplicates, ready for kez_build -X, which cuts every branch
# that the ending read so far already decides:
#
#   sh examples/guess.sh [-u] [-f filler] [-s separator] < triples > coded
#   kez_build -X -i coded -o guess.kez
#
# The end letter stands for the number of characters to cut from the end of the form: A is 0,
# B is 1, and so on up to the byte 127 (62). The base form of "cities" (city) is "cit" and "y":
# the line is "seitic_+Dy+N:PL". kez_guess prints the guessed base form, the separator and the
# tags of every word that ends like a listed form.
# Give kez_build -F and -A the same filler and separator as this script. With -u the words are
# UTF-8: a form is written backwards character by character and the end letter counts characters;
# run kez_guess with -u too.
set -e
filler=_
sep=+
utf8=0
while [ $# -gt 0 ]; do
  case $1 in
    -f) shift; filler=${1:?"-f needs a filler character"} ;;
    -s) shift; sep=${1:?"-s needs a separator character"} ;;
    -u) utf8=1 ;;
    *) echo "usage: $0 [-u] [-f filler] [-s separator] < triples > coded" >&2; exit 1 ;;
  esac
  shift
done

LC_ALL=C awk -F '\t' -v filler="$filler" -v sep="$sep" -v utf8="$utf8" "$(cat "$(dirname "$0")/units.awk")"'
BEGIN { units_init() }
NF < 2 || $1 == "" || $2 == "" { printf "line %d: expected form, base form and tags\n", NR > "/dev/stderr"; bad = 1; next }
{
  w = $1; n = split_units(w, W); nb = split_units($2, B)
  keep = lcp_units(W, 0, n, B, 0, nb); cut = n - keep
  if (cut > 62) { printf "line %d: %s cuts %d characters, more than a code letter holds\n", NR, w, cut > "/dev/stderr"; bad = 1; next }
  printf "%s%s%s%c%s%s%s\n", reverse_units(W, n), filler, sep, 65 + cut, join_units(B, keep + 1, nb), sep, $3
}
END { exit bad }
' | LC_ALL=C sort -u
