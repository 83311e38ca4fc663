#!/usr/bin/env bash
# The fuzz targets of tests/fuzz: libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, built with clang in build-fuzz/.
#
#   tools/fuzz.sh [-j N] SECONDS [TARGET...]
#       builds the targets, then runs each (all of tests/fuzz/targets.txt,
#       or those named) for SECONDS, N at a time (default 1). Each keeps
#       its corpus in build-fuzz/fuzz-corpus/TARGET/ from run to run and
#       its log in build-fuzz/fuzz-logs/TARGET.log; an input that crashes
#       lands in build-fuzz/fuzz-artifacts/TARGET/. Once mended, keep it in
#       tests/fuzz/seeds/TARGET/, where it runs in every regression.
#   tools/fuzz.sh --regress EXE RUNS
#       the regression CTest runs: the target's seeds, then RUNS inputs
#       from a fixed random seed, with a fresh corpus in the build tree.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
fuzz_dir=$top/tests/fuzz

# The generated data files that seed a target, by its row in targets.txt.
data_globs() {
  awk -v name="$1" '$1 == name { for (i = 2; i <= NF; i++) if ($i != "-") print $i }' \
    "$fuzz_dir/targets.txt"
}

# Fills folder with the target's generated seeds (data folder $2).
generated_seeds() {
  local name=$1 data=$2 folder=$3 glob file
  rm -rf "$folder"
  mkdir -p "$folder"
  while read -r glob; do
    for file in "$data"/$glob; do
      [ -f "$file" ] && cp "$file" "$folder/$(echo "${file#"$data"/}" | tr / _)"
    done
  done < <(data_globs "$name")
}

# The seed folders of a target: its kept seeds and the generated ones.
seed_folders() {
  local name=$1 build=$2
  generated_seeds "$name" "$build/data" "$build/fuzz-seeds/$name"
  [ -d "$fuzz_dir/seeds/$name" ] && echo "$fuzz_dir/seeds/$name"
  echo "$build/fuzz-seeds/$name"
}

# Big pictures are fine (up to 2^27 pixels), so memory and time per input
# are generous; leaks are faults.
FUZZ_OPTIONS=(-rss_limit_mb=2560 -malloc_limit_mb=2048 -timeout=120 -detect_leaks=1)

if [ "${1:-}" = "--regress" ]; then
  exe=$2 runs=$3
  build=$(cd "$(dirname "$exe")/.." && pwd)
  name=$(basename "$exe")
  name=${name#fuzz_}
  work=$build/fuzz-work/$name files=$build/fuzz-files/$name
  rm -rf "$work" "$files"
  mkdir -p "$work" "$files"
  mapfile -t seeds < <(seed_folders "$name" "$build")
  # The target's own files go to a folder that the next run clears (a run
  # that ends on its time limit leaves them).
  export TMPDIR=$files
  cd "$work"
  exec "$exe" "${FUZZ_OPTIONS[@]}" -seed=1 -runs="$runs" -print_final_stats=1 \
    "$work" "${seeds[@]}"
fi

parallel=1
if [ "${1:-}" = "-j" ]; then
  parallel=$2
  shift 2
fi
seconds=${1:?usage: $0 [-j N] SECONDS [TARGET...]}
shift
build=$top/build-fuzz
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(awk '/^[a-z]/ { print $1 }' "$fuzz_dir/targets.txt")
fi

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DRUTLINE_FUZZ=ON > /dev/null
cmake --build "$build" --target fuzz_all -j "$(nproc)"
mkdir -p "$build/fuzz-logs"

run_one() {
  local name=$1 corpus=$build/fuzz-corpus/$1 artifacts=$build/fuzz-artifacts/$1/
  local files=$build/fuzz-files/$1
  rm -rf "$files"
  mkdir -p "$corpus" "$artifacts" "$files"
  mapfile -t seeds < <(seed_folders "$name" "$build")
  (cd "$corpus" && TMPDIR=$files "$build/bin/fuzz_$name" "${FUZZ_OPTIONS[@]}" -max_total_time="$seconds" \
    -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "${seeds[@]}" \
    > "$build/fuzz-logs/$name.log" 2>&1) || true
  local runs cov
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-logs/$name.log" |
         grep -o '[0-9]*$' || echo "?")
  cov=$(grep -E '^#[0-9]+' "$build/fuzz-logs/$name.log" | tail -1 |
        grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
  local found=none
  ls "$artifacts" | grep -q . && found=$(ls "$artifacts" | tr '\n' ' ')
  printf '%-12s runs %-10s %-22s found: %s\n' "$name" "$runs" "$cov" "$found"
}

running=0
for name in "${targets[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait
