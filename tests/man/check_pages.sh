#!/bin/sh
# check_pages.sh MAN_DIR BIN_DIR COMPLETION - every manual page renders without a warning, every
# program has its page in section 1, and every option a program accepts appears in its page: the
# options the completion script offers and those the program's --help lists.
set -u
man_dir=$1 bin=$2 completion=$3
failed=0
fail() { echo "FAIL: $*"; failed=1; }
scratch=$(mktemp -d) && trap 'rm -rf "$scratch"' EXIT

for page in "$man_dir"/*.[0-9]; do
  # -k runs preconv as man does; -ww turns on every warning.
  if ! groff -k -t -man -Tutf8 -ww "$page" > "$scratch/out" 2> "$scratch/err" || [ -s "$scratch/err" ]; then
    fail "$page does not render cleanly: $(cat "$scratch/err")"
  fi
  col -bx < "$scratch/out" | grep -q '^NAME' || fail "$page has no NAME section"
done
for page in kez.3 kez.5; do
  [ -f "$man_dir/$page" ] || fail "no page $page"
done

for program in kez_build kez_ubuild kez_spell kez_morph kez_guess kez_accent kez_hash kez_prefix \
    kez_visual kez_info kez_dump tarn uescape; do
  page=$man_dir/$program.1
  [ -f "$page" ] || { fail "no page for $program"; continue; }
  groff -k -t -man -Tutf8 "$page" 2> /dev/null | col -bx > "$scratch/text"
  for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' 'SEE ALSO'; do
    grep -q "^$section" "$scratch/text" || fail "$program.1 has no section $section"
  done
  options=$(bash -c '. "$1"; _kez_options "$2"' _ "$completion" "$program")
  [ -n "$options" ] || fail "the completion script knows no options of $program"
  # Lines of the usage text that begin with an option name that option.
  options="$options $("$bin/$program" --help 2> /dev/null | sed -n 's/^\(--*[A-Za-z][A-Za-z]*\).*/\1/p')"
  for option in $options; do
    grep -Eq -- "(^|[^A-Za-z0-9-])$option([^A-Za-z0-9-]|\$)" "$scratch/text" || fail "$program.1 does not mention $option"
  done
done
[ $failed = 0 ] && echo "manual pages: all checked"
exit $failed
