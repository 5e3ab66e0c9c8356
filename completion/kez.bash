# Bash completion for the kez programs: their options after a "-", file names for the options
# whose value is a file and for the other arguments, and the few fixed values. Installed once per
# program name, so that bash-completion loads it for whichever program is completed first.

# The options that PROGRAM accepts, one line.
_kez_options() {
  case "$1" in
    kez_build) echo "-O -N -X -A -F -i -o -v --help --version" ;;
    kez_ubuild) echo "-O -N -X -A -F -i -o -j -v --help --version" ;;
    kez_spell) echo "-d -e -i -l -r -f -u -v --help --version" ;;
    kez_morph) echo "-d -i -l -F -I -P -A -u -v --help --version" ;;
    kez_guess) echo "-d -i -l -A -g -p -P -I -m -u -v --help --version" ;;
    kez_accent) echo "-d -a -i -l -u -v --help --version" ;;
    kez_hash) echo "-d -i -l -N -W -v --help --version" ;;
    kez_prefix) echo "-d -i -l -a -v --help --version" ;;
    kez_visual) echo "-d -O -T -v --help --version" ;;
    kez_info) echo "--json -v --help --version" ;;
    kez_dump | uescape) echo "--help --version" ;;
    tarn) echo "-d -f -L -j -u -p -h --help --version" ;;
  esac
}

# The options of PROGRAM that take a value, and the value's kind: file, or a list of words.
_kez_value() {
  case "$1:$2" in
    kez_build:-[io] | kez_ubuild:-[io]) echo file ;;
    kez_build:-[AF] | kez_ubuild:-[AF]) echo char ;;
    kez_spell:-[dilr] | kez_morph:-[dil] | kez_guess:-[dil] | kez_hash:-[dil] | kez_prefix:-[dil]) echo file ;;
    kez_accent:-[dail] | kez_visual:-d | tarn:-[dfL]) echo file ;;
    kez_spell:-e) echo "words 0 1 2 3" ;;
    kez_visual:-T) echo "words vcg dot" ;;
  esac
}

_kez_complete() {
  local program=${COMP_WORDS[0]##*/} cur=${COMP_WORDS[COMP_CWORD]} prev=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  local value
  value=$(_kez_value "$program" "$prev")
  case "$value" in
    file) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    char) ;;
    words\ *) mapfile -t COMPREPLY < <(compgen -W "${value#words }" -- "$cur") ;;
    *)
      if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_kez_options "$program")" -- "$cur")
      else
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      fi
      ;;
  esac
}

complete -o filenames -F _kez_complete kez_build kez_ubuild kez_spell kez_morph kez_guess kez_accent \
  kez_hash kez_prefix kez_visual kez_info kez_dump tarn uescape
