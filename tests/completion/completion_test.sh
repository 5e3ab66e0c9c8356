#!/bin/bash
# completion_test.sh COMPLETION - what the bash completion offers for a table of command lines,
# completed in a scratch folder that holds the files a.kez and a.txt.
set -u
. "$1"
cd "$(mktemp -d)" && trap 'rm -rf "$PWD"' EXIT
touch a.kez a.txt
failed=0
# expect "WORDS..." "REPLY": the last word is the one being completed.
expect() {
  read -r -a COMP_WORDS <<< "$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _kez_complete
  local got="${COMPREPLY[*]}"
  if [[ $got != "$2" ]]; then
    echo "FAIL: '$1' completes to '$got', not '$2'"
    failed=1
  fi
}
expect "kez_spell -" "-d -e -i -l -r -f -u -v --help --version"
expect "kez_prefix -d a.kez -" "-d -i -l -a -v --help --version"
expect "/usr/bin/tarn --h" "--help"
expect "kez_info --j" "--json"
expect "kez_spell -d a.k" "a.kez"
expect "kez_spell -f a.k" "a.kez"
expect "tarn -f a." "a.kez a.txt"
expect "kez_accent -a a.t" "a.txt"
expect "kez_build -A " ""
expect "kez_spell -e " "0 1 2 3"
expect "kez_visual -T d" "dot"
expect "kez_dump a" "a.kez a.txt"
for program in kez_build kez_ubuild kez_spell kez_morph kez_guess kez_accent kez_hash kez_prefix \
    kez_visual kez_info kez_dump tarn uescape; do
  complete -p "$program" > /dev/null 2>&1 || { echo "FAIL: no completion for $program"; failed=1; }
done
[[ $failed == 0 ]] && echo "completion: all cases passed"
exit $failed
