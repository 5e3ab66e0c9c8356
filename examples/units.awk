# units.awk - the letters of the coding scripts (morph.sh, guess.sh): bytes, or with utf8 set
# UTF-8 characters, as the tools' -u reads them (a byte that begins no valid character is a
# letter of its own). Run under LC_ALL=C, so that awk itself sees bytes.
function units_init(   i) { for (i = 1; i < 256; i++) ord_of[sprintf("%c", i)] = i }
# The bytes of the letter that begins at byte i of s (len bytes).
function unit_length(s, i, len,   b, need, lo, hi, k, c) {
  if (!utf8) return 1
  b = ord_of[substr(s, i, 1)]; lo = 128; hi = 191
  if (b < 128) return 1
  if (b >= 194 && b <= 223) need = 2
  else if (b >= 224 && b <= 239) { need = 3; if (b == 224) lo = 160; if (b == 237) hi = 159 }
  else if (b >= 240 && b <= 244) { need = 4; if (b == 240) lo = 144; if (b == 244) hi = 143 }
  else return 1
  if (i + need - 1 > len) return 1
  c = ord_of[substr(s, i + 1, 1)]; if (c < lo || c > hi) return 1
  for (k = 2; k < need; k++) { c = ord_of[substr(s, i + k, 1)]; if (c < 128 || c > 191) return 1 }
  return need
}
# Splits s into its letters a[1..n]; returns n.
function split_units(s, a,   n, i, len, m) {
  n = 0; len = length(s)
  for (i = 1; i <= len; i += m) { m = unit_length(s, i, len); a[++n] = substr(s, i, m) }
  return n
}
# The length of the common prefix of a[ao+1..na] and b[bo+1..nb].
function lcp_units(a, ao, na, b, bo, nb,   i) {
  for (i = 0; ao + i < na && bo + i < nb && a[ao + i + 1] == b[bo + i + 1]; i++) ;
  return i
}
# a[from..to] joined, and the letters of a[1..n] in reverse order.
function join_units(a, from, to,   r, i) { r = ""; for (i = from; i <= to; i++) r = r a[i]; return r }
function reverse_units(a, n,   r, i) { r = ""; for (i = n; i > 0; i--) r = r a[i]; return r }
