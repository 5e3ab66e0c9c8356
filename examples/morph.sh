#!/bin/sh
# morph.sh - writes the coded word list of a morphological dictionary.
#
# Reads lines of (inflected form, base form, tags), separated by tabs, and writes one entry per
# line: the inflected form, the annotation separator, the base-form code, the letters that make
# the base form from the stem, and the tags after a second separator. The list comes out sorted
# by bytes and without duplicates, ready for kez_build.
#
#   sh examples/morph.sh [-P | -I] [-u] [-s separator] < triples > coded
#
# The code letters stand for numbers: A is 0, B is 1, and so on up to the byte 127 (62).
#   default  one letter: how many characters to cut from the end of the inflected form
#   -P       two letters: how many to cut from the start, then how many from the end
#   -I       three letters: where to cut inside the word, how many to cut there, how many from
#            the end
# With -u the words are UTF-8 and the numbers count characters, not bytes.
# kez_morph must be run with the same options (-P or -I, -u) as the list was coded with.
# A form whose numbers do not fit a code letter is reported on standard error and left out.
set -e
mode=plain
sep=+
utf8=0
while [ $# -gt 0 ]; do
  case $1 in
    -P) mode=prefix ;;
    -I) mode=infix ;;
    -u) utf8=1 ;;
    -s) shift; sep=${1:?"-s needs a separator character"} ;;
    *) echo "usage: $0 [-P | -I] [-u] [-s separator] < triples > coded" >&2; exit 1 ;;
  esac
  shift
done

LC_ALL=C awk -F '\t' -v mode="$mode" -v sep="$sep" -v utf8="$utf8" "$(cat "$(dirname "$0")/units.awk")"'
function code(k) { return sprintf("%c", 65 + k) }
BEGIN { units_init() }
NF < 2 || $1 == "" || $2 == "" { printf "line %d: expected form, base form and tags\n", NR > "/dev/stderr"; bad = 1; next }
{
  w = $1; n = split_units(w, W); nb = split_units($2, B)
  best = lcp_units(W, 0, n, B, 0, nb); o = 0; p = 0   # cut nothing but the end
  if (mode == "prefix") {
    for (q = 1; q < n && q <= 62; q++) {    # cut q characters from the start
      m = lcp_units(W, q, n, B, 0, nb)
      if (m > best) { best = m; p = q }
    }
  } else if (mode == "infix") {
    for (s = 0; s < n && s <= 62 && s <= lcp_units(W, 0, n, B, 0, nb); s++)   # keep s characters, then cut q
      for (q = 1; q < n && q <= 62 && s + q <= n; q++) {
        m = s + lcp_units(W, s + q, n, B, s, nb)
        if (m > best) { best = m; o = s; p = q }
      }
  }
  k = n - p - best                           # characters cut from the end
  if (k > 62) { printf "line %d: %s: %d characters to cut do not fit a code letter\n", NR, w, k > "/dev/stderr"; bad = 1; next }
  c = code(k)
  if (mode == "prefix") c = code(p) c
  if (mode == "infix") c = code(o) code(p) c
  entry = w sep c join_units(B, best + 1, nb)
  if ($3 != "") entry = entry sep $3
  print entry
}
END { exit bad }
' | LC_ALL=C sort -u
