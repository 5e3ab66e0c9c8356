#!/bin/sh
# run_fuzzers.sh BUILD SECONDS [TARGET...] - runs each libFuzzer program of BUILD/fuzz for SECONDS
# seconds under nice, one after the other. New inputs go to BUILD/fuzz-corpus/<target>; the seed
# corpus in tests/fuzz/corpus/<target> is only read. A fault leaves its input in
# BUILD/fuzz-artifacts/ and makes the script fail; copy it into the seed corpus once it is fixed.
set -u
build=${1:?usage: run_fuzzers.sh BUILD SECONDS [TARGET...]}
seconds=${2:?usage: run_fuzzers.sh BUILD SECONDS [TARGET...]}
shift 2
here=$(cd "$(dirname "$0")" && pwd)
targets=${*:-$(cd "$build/fuzz" && ls)}
mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs"
status=0
for t in $targets; do
  mkdir -p "$build/fuzz-corpus/$t"
  echo "== $t: $seconds s"
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    nice -n 19 "$build/fuzz/$t" -max_total_time="$seconds" -max_len=4096 -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$t-" \
    "$build/fuzz-corpus/$t" "$here/corpus/$t" >"$build/fuzz-logs/$t.log" 2>&1
  code=$?
  grep -E '^stat::number_of_executed_units|^stat::new_units_added|^#[0-9]+ *DONE' "$build/fuzz-logs/$t.log"
  if [ $code -ne 0 ]; then
    echo "$t: fault found (exit $code), see $build/fuzz-logs/$t.log"
    grep -E 'ERROR|check failed|SUMMARY' "$build/fuzz-logs/$t.log" | head -5
    status=1
  fi
done
exit $status
