#!/bin/bash
# morph.sh - times the morphological analyser, the guesser and the accent restorer against a
# stemmer people use and against one plain walk per word.
#
#   bench/morph.sh [build-dir]      (default: build; must be a Release build without sanitizers)
#
# Installs its peers and data from Debian packages: hunspell, hunspell-en-us and hunspell-tools
# (unmunch expands the English dictionary into its inflected forms, each with its base form),
# wfrench (French words, turned into Latin-1 for the accent restorer) and hyperfine. Then:
#   morphology  the English forms coded with examples/morph.sh and built with kez_build; 100,000
#               input words drawn from the forms; times kez_morph, hunspell -s (stems) and, as the
#               floor of one walk per word, kez_hash -N on the same word list built with -N
#   guessing    the forms of every other base form coded with examples/guess.sh and built with
#               kez_build -X; the same 100,000 input words (about half unknown to the index);
#               times kez_guess and, as the floor, kez_hash -N walking the same index built
#               with -X -N along each word's key (the word reversed, then the filler)
#   accents     the French words in Latin-1 built with kez_build; 100,000 of them with their
#               accents taken off as input; times kez_accent and kez_hash -N on the same list
#               built with -N
# and prints the mean times and the ratios.
set -euo pipefail
. "$(dirname "$0")/common.sh"

build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
release_build "$build" kez_build kez_morph kez_guess kez_accent
have_hash=yes
[ -x "$bin/kez_hash" ] || { have_hash=no; echo "morph.sh: $bin/kez_hash missing: the floor is not timed" >&2; }

need_packages hunspell hunspell-en-us hunspell-tools wfrench hyperfine python3

work=${TMPDIR:-/tmp}/kez_bench_morph
mkdir -p "$work"
export LC_ALL=C

# --- Morphology: (form, base form) pairs from the English dictionary --------------------------
# unmunch prints the forms of every entry one after the other; a bare marker entry after each
# entry shows where the forms of one base form end.
aff=/usr/share/hunspell/en_US.aff
dic=/usr/share/hunspell/en_US.dic
marker=0kezmark
tail -n +2 "$dic" | awk -v m="$marker" '{ print; print m }' | sed "1i $(($(wc -l < "$dic") * 2))" > "$work/marked.dic"
unmunch "$work/marked.dic" "$aff" 2>/dev/null |
  awk -v m="$marker" 'BEGIN { while ((getline line < ARGV[1]) > 0) { sub(/\/.*/, "", line); base[++n] = line } ARGV[1] = "" }
       $0 == m { entry++; next }
       { print $0 "\t" base[entry + 1] "\t" }' <(tail -n +2 "$dic") - > "$work/triples.tsv"
sh "$here/examples/morph.sh" < "$work/triples.tsv" > "$work/morph.words" 2> "$work/morph.warnings" || true
cut -f1 "$work/triples.tsv" | sort -u > "$work/forms.txt"
"$bin/kez_build" -i "$work/morph.words" -o "$work/morph.kez"
# 100,000 input words drawn from the forms with a fixed seed.
shuf -n 100000 --random-source=<(yes 20261231) "$work/forms.txt" > "$work/morph.input"
if [ "$have_hash" = yes ]; then "$bin/kez_build" -N -i "$work/morph.words" -o "$work/morph_n.kez"; fi

# --- Guessing: an a tergo index of every other base form's forms ---------------------------
awk -F '\t' '!($2 in base) { base[$2] = n++ } base[$2] % 2 == 0' "$work/triples.tsv" > "$work/guess.tsv"
sh "$here/examples/guess.sh" < "$work/guess.tsv" > "$work/guess.words" 2> "$work/guess.warnings" || true
"$bin/kez_build" -X -i "$work/guess.words" -o "$work/guess.kez"
# The floor walks the same index with -N along each word's key: the word reversed, then the filler.
if [ "$have_hash" = yes ]; then
  "$bin/kez_build" -X -N -i "$work/guess.words" -o "$work/guess_n.kez"
  rev "$work/morph.input" | sed 's/$/_/' > "$work/guess.keys"
fi

# --- Accents: French words in Latin-1 --------------------------------------------------------
iconv -f UTF-8 -t ISO-8859-1 -c /usr/share/dict/french | grep -v "'" | sort -u > "$work/french.words"
"$bin/kez_build" -i "$work/french.words" -o "$work/french.kez"
if [ "$have_hash" = yes ]; then "$bin/kez_build" -N -i "$work/french.words" -o "$work/french_n.kez"; fi
# Accent file: every Latin-1 accented letter of French after its plain letter.
printf '#\na \340\342\344\ne \350\351\352\353\ni \356\357\no \364\366\nu \371\373\374\nc \347\ny \377\nA \300\302\304\nE \310\311\312\313\nI \316\317\nO \324\326\nU \331\333\334\nC \307\n' > "$work/french.accents"
shuf -n 100000 --random-source=<(yes 7001) "$work/french.words" |
  tr '\340\342\344\350\351\352\353\356\357\364\366\371\373\374\347\377\300\302\304\310\311\312\313\316\317\324\326\331\333\334\307' \
     'aaaeeeeiioouuucyAAAEEEEIIOOUUUC' > "$work/accent.input"

# --- Machine and sizes -----------------------------------------------------------------------
echo "machine:   $(uname -srm), $(nproc) cores, $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -1)"
echo "compiler:  $compiler ($(g++ --version | head -1))"
echo "build:     $type, sanitizers ${sanitize:-OFF}, kez_morph compiled with$(sed -n 's/^CXX_FLAGS = */ /p' "$build/morph/CMakeFiles/kez_morph.dir/flags.make")"
echo "morph:     $(wc -l < "$work/morph.words") coded entries, $(wc -l < "$work/forms.txt") distinct forms, $(stat -c %s "$work/morph.kez") bytes; $(wc -l < "$work/morph.input") input words"
echo "           $(wc -l < "$work/morph.warnings") forms left out by the coder"
echo "guess:     $(wc -l < "$work/guess.words") index lines (forms of every other base form), $(stat -c %s "$work/guess.kez") bytes; the same input words"
echo "accent:    $(wc -l < "$work/french.words") words, $(stat -c %s "$work/french.kez") bytes; $(wc -l < "$work/accent.input") input words"
echo "peer:      $(hunspell -v 2>&1 | head -1)"

# Sanity: every input word is analysed, and every accent input finds a word.
missing=$("$bin/kez_morph" -d "$work/morph.kez" -i "$work/morph.input" | grep -c ': \*not found\*$' || true)
echo "check:     kez_morph found no analysis for $missing of the input words"
missing=$("$bin/kez_guess" -d "$work/guess.kez" -i "$work/morph.input" | grep -c ': \*not found\*$' || true)
echo "check:     kez_guess guessed nothing for $missing of the input words"
missing=$("$bin/kez_accent" -a "$work/french.accents" -d "$work/french.kez" -i "$work/accent.input" | grep -c ': \*not found\*$' || true)
echo "check:     kez_accent found no word for $missing of the input words"
echo

mean() {  # mean time in seconds of the command with this name in a hyperfine CSV export
  awk -F, -v name="$2" '$1 == name { print $2 }' "$1"
}

runs=(--warmup 1 --runs 3 --style basic)  # few runs: the machine is shared
cmds=(-n kez_morph "$bin/kez_morph -d $work/morph.kez -i $work/morph.input"
      -n "hunspell -s" "hunspell -s -d ${aff%.aff} -i UTF-8 < $work/morph.input")
[ "$have_hash" = yes ] && cmds+=(-n "kez_hash -N" "$bin/kez_hash -N -d $work/morph_n.kez -i $work/morph.input")
hyperfine "${runs[@]}" --output=null --export-csv "$work/morph.csv" "${cmds[@]}"

cmds=(-n kez_accent "$bin/kez_accent -a $work/french.accents -d $work/french.kez -i $work/accent.input")
[ "$have_hash" = yes ] && cmds+=(-n "kez_hash -N (accent)" "$bin/kez_hash -N -d $work/french_n.kez -i $work/accent.input")
hyperfine "${runs[@]}" --output=null --export-csv "$work/accent.csv" "${cmds[@]}"

# Guessing: the index holds the forms of every other base form and all 100,000 words are
# guessed, so about half of them are unknown to it and guessed from their endings alone.
cmds=(-n kez_guess "$bin/kez_guess -d $work/guess.kez -i $work/morph.input")
[ "$have_hash" = yes ] && cmds+=(-n "kez_hash -N (guess)" "$bin/kez_hash -N -d $work/guess_n.kez -i $work/guess.keys")
hyperfine "${runs[@]}" --output=null --export-csv "$work/guess.csv" "${cmds[@]}"

morph=$(mean "$work/morph.csv" kez_morph)
hun=$(mean "$work/morph.csv" "hunspell -s")
acc=$(mean "$work/accent.csv" kez_accent)
gue=$(mean "$work/guess.csv" kez_guess)
echo
printf 'mean times (s): kez_morph %.4f, hunspell -s %.4f, kez_guess %.4f, kez_accent %.4f\n' "$morph" "$hun" "$gue" "$acc"
echo "hunspell -s / kez_morph:        $(ratio "$hun" "$morph")x   (target: at least 10)"
if [ "$have_hash" = yes ]; then
  floor=$(mean "$work/morph.csv" "kez_hash -N")
  gfloor=$(mean "$work/guess.csv" "kez_hash -N (guess)")
  afloor=$(mean "$work/accent.csv" "kez_hash -N (accent)")
  printf 'floor (kez_hash -N, s): morph dictionary %.4f, guessing index %.4f, accent dictionary %.4f\n' "$floor" "$gfloor" "$afloor"
  echo "kez_morph / floor:              $(ratio "$morph" "$floor")x   (target: at most 3)"
  echo "kez_guess / floor:              $(ratio "$gue" "$gfloor")x   (target: at most 5)"
  echo "kez_accent / floor:             $(ratio "$acc" "$afloor")x   (target: at most 5)"
else
  echo "kez_hash not built: no floor, no ratios to it"
fi
