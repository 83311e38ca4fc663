#!/usr/bin/env bash
# Every benchmark of the programs given, one iteration each, each in a
# process of its own (some measure a process's first race start, some run
# the whole game in-process): fails when one ends badly or says that its
# set-up failed ("ERROR OCCURRED"), so that a benchmark that no longer
# runs is caught. BENCH_JOBS at a time (default 4).
set -uo pipefail

logs=$(mktemp -d /tmp/rutline-bench-once-XXXXXX)
trap 'rm -rf "$logs"' EXIT

run_one() {  # run_one PROGRAM NAME LOG
  local out
  # A benchmark that hangs fails here in minutes, not at the test's timeout.
  out=$(timeout 900 "$1" --benchmark_filter="^$2\$" --benchmark_min_time=0 2>&1)
  local status=$?
  printf '%s\n' "$out" > "$3"
  if [ "$status" -ne 0 ] || grep -q "ERROR OCCURRED" <<< "$out"; then
    echo "FAILED $2 (status $status)"
    grep -E "ERROR OCCURRED|terminate|what\(\)|Assertion" <<< "$out" | head -5
    return 1
  fi
  echo "ran $2"
}
jobs=${BENCH_JOBS:-4}
n=0
for program in "$@"; do
  if ! "$program" --benchmark_list_tests > "$logs/list" 2>&1; then
    echo "FAILED to list the benchmarks of $program"
    echo "$program" >> "$logs/failed"
    continue
  fi
  running=0
  while read -r name; do
    n=$((n + 1))
    { run_one "$program" "$name" "$logs/$n.log" || echo "$name" >> "$logs/failed"; } &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait -n
      running=$((running - 1))
    fi
  done < "$logs/list"
  wait
done
echo "$n benchmarks run once"
[ ! -s "$logs/failed" ]
