# common.sh - sourced by each bench script after `set -euo pipefail`: its name in messages, the check
# that the build to time is a Release build without sanitizers, the Debian packages it needs, and
# the peak RSS and mean wall time of a shell command. The functions that write files use $work.

me=$(basename "$0")
fail() { echo "$me: $1" >&2; exit 1; }

# release_build DIR PROG...: sets build, cache, type, sanitize, compiler and bin (absolute), and ends
# the script unless DIR is a Release build without sanitizers whose bin/ holds every PROG.
release_build() {
  build=$1
  shift
  cache=$build/CMakeCache.txt
  [ -f "$cache" ] || fail "$cache not found: build first (make build)"
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache")
  sanitize=$(sed -n 's/^KEZ_SANITIZE:[A-Z]*=//p' "$cache")
  compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")
  if [ "$type" != Release ] || [ "${sanitize:-OFF}" = ON ]; then
    fail "$build is a $type build (sanitizers: ${sanitize:-OFF}); timing needs a Release build without sanitizers"
  fi
  [ -d "$build/bin" ] || fail "$build/bin missing: build first"
  bin=$(cd "$build/bin" && pwd)
  local prog
  for prog in "$@"; do
    [ -x "$bin/$prog" ] || fail "$bin/$prog missing: build first"
  done
}

# need_packages PKG...: installs those of the Debian packages that are not installed yet.
need_packages() {
  local need="" pkg
  for pkg in "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || need="$need $pkg"
  done
  if [ -n "$need" ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need >/dev/null
  fi
}

# Peak RSS in kB of one run of a shell command (GNU time).
peak() {
  /usr/bin/time -f %M -o "$work/rss" bash -c "$1" >/dev/null 2>&1
  cat "$work/rss"
}

# timed NAME RUNS COMMAND: RUNS runs of the shell command after one warm-up; sets mean[NAME], the
# mean wall time in seconds, and rss[NAME], the peak RSS in kB of one more run. The caller declares
# the associative arrays mean and rss.
timed() {
  hyperfine --warmup 1 --runs "$2" --style none --export-json "$work/t.json" -n "$1" "$3" >/dev/null 2>&1 ||
    fail "$1 failed: $3"
  mean[$1]=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$work/t.json")
  rss[$1]=$(peak "$3")
}

# ratio A B [DIGITS]: A / B with DIGITS decimals (2 unless given).
ratio() { python3 -c 'import sys; print(f"{float(sys.argv[1]) / float(sys.argv[2]):.{int(sys.argv[3])}f}")' "$1" "$2" "${3:-2}"; }
# verdict VALUE TARGET: "met" when VALUE is at most TARGET, else "MISSED".
verdict() { python3 -c 'import sys; print("met" if float(sys.argv[1]) <= float(sys.argv[2]) else "MISSED")' "$1" "$2"; }
