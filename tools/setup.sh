#!/usr/bin/env bash
# Installs what is missing, builds, and then either starts the game on the
# generated data ("play") or runs every test in the normal and the
# sanitizer build ("test"). Run as root or with sudo on Debian 12.
set -euo pipefail

mode=${1:-play}
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${RUTLINE_JOBS:-$(nproc)}
# The tests that run a whole program under an X server, and the long
# races, go last and fewer at once: each keeps several cores busy, and
# beside every unit test at once they would only wait on one another.
slow_jobs=${RUTLINE_SLOW_JOBS:-$(( (jobs + 3) / 4 ))}
SLOW_LABELS='whole_program|long_race|x_server|benchmark'
# ccache, where it is installed, makes rebuilds of a second checkout cheap.
launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

PACKAGES=(build-essential cmake pkg-config
  libsdl2-dev libode-dev libpng-dev zlib1g-dev libgl-dev libegl-dev
  libgl1-mesa-dri libegl-mesa0 libfreetype-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdg-utils openssl
  libx11-dev libxtst-dev libxfixes-dev x11-xkb-utils clang libclang-rt-dev tesseract-ocr)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

# The sanitizer and fuzz trees ship the lines the normal build shipped (the
# kept ones, or what it learned when configured to learn); where it shipped
# its seed, they do as configured.
learned_option() {
  local folder=$top/build/lines/learned
  [ -f "$folder/lines_novice" ] || folder=
  learned=(-DRUTLINE_LEARNED_LINES="$folder")
}

build() {  # build DIR [cmake options...]: every target
  configure "$@"
  cmake --build "$1" -j "$jobs"
}

configure() {  # configure DIR [cmake options...]
  local dir=$1; shift
  cmake -S "$top" -B "$dir" "${launcher[@]}" "$@" > /dev/null
}

# The fuzz targets (clang's libFuzzer).
build_fuzz() {
  CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" "${launcher[@]}" -DRUTLINE_FUZZ=ON \
    "${learned[@]}" > /dev/null
  cmake --build "$top/build-fuzz" --target fuzz_all -j "$jobs"
}

# Tests that need X input run against their own Xvfb server.
start_xvfb() {
  command -v Xvfb > /dev/null || return 0
  local n
  for n in $(seq 90 120); do
    [ -e /tmp/.X$n-lock ] && continue
    Xvfb :$n -screen 0 1024x768x24 -nolisten tcp -noreset > /dev/null 2>&1 &
    XVFB_PID=$!
    sleep 1
    if kill -0 $XVFB_PID 2>/dev/null; then
      export RUTLINE_TEST_DISPLAY=:$n
      trap 'kill $XVFB_PID 2>/dev/null || true' EXIT
      return 0
    fi
  done
}

# Every test program of a build once whole, its cases in a shuffled order,
# jobs at a time: a case that leans on what another left behind fails here,
# where ctest's one case a process never shows it. The seed is printed;
# RUTLINE_SHUFFLE_SEED runs that order again.
shuffle_pass() {
  local dir=$1
  local seed=${RUTLINE_SHUFFLE_SEED:-$(( (RANDOM * 32768 + RANDOM) % 99999 + 1 ))}
  local logs=$dir/shuffle-logs
  rm -rf "$logs"
  mkdir -p "$logs"
  echo "Each test program whole with --gtest_shuffle --gtest_random_seed=$seed"
  local failed
  failed=$(cd "$dir" && find bin -maxdepth 1 -name '*_test' -type f -perm -u+x | sort |
    xargs -P "$jobs" -I{} bash -c \
      '"$1" --gtest_shuffle --gtest_random_seed="$2" > "$3/${1##*/}.log" 2>&1 || echo "${1##*/}"' \
      _ {} "$seed" "$logs")
  if [ -n "$failed" ]; then
    local exe
    for exe in $failed; do
      echo "--- $exe failed shuffled (seed $seed):"
      grep -E '^\[  FAILED  \]|Failure|Segmentation|ERROR' "$logs/$exe.log" | head -20
    done
    return 1
  fi
  echo "Every test program passed shuffled (seed $seed)."
}

# Each phase runs whatever became of the ones before it; its result is
# printed as it ends and again at the end, and any failure fails the run.
results=()
any_failed=0
phase() {  # phase NAME COMMAND...
  local name=$1; shift
  local start=$SECONDS status=0
  echo "=== $name"
  "$@" || status=$?
  local result="passed"
  if [ "$status" -ne 0 ]; then
    result="FAILED (status $status)"
    any_failed=1
  fi
  results+=("$(printf '%-56s %-18s %5d s' "$name" "$result" $((SECONDS - start)))")
  echo "=== $name: $result"
}

ctest_in() {  # ctest_in DIR [ctest options...]
  local dir=$1; shift
  (cd "$dir" && ctest --output-on-failure "$@")
}

install_missing
case "$mode" in
  play)
    # The game and its data (with what makes the data) alone; the test
    # command builds the test programs and benchmarks.
    configure "$top/build"
    cmake --build "$top/build" -j "$jobs" --target rutline
    QZ_HOME="$top/build/data" exec "$top/build/bin/rutline" "${@:2}"
    ;;
  test)
    build "$top/build"
    learned_option
    build "$top/build-asan" -DRUTLINE_SANITIZE=ON -DRUTLINE_BENCH=OFF "${learned[@]}"
    fuzz=0
    if command -v clang++ > /dev/null; then
      build_fuzz
      fuzz=1
    fi
    start_xvfb
    # The leak check's bookkeeping of dynamic TLS (Mesa's, loaded at run
    # time) can read a stale block and crash its tracer at exit, depending
    # only on the heap's layout: it is left off.
    export ASAN_OPTIONS=abort_on_error=0:detect_leaks=1:halt_on_error=1:intercept_tls_get_addr=0
    export LSAN_OPTIONS=suppressions=$top/tests/lsan.supp:print_suppressions=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    begin=$SECONDS
    phase "normal build: tests" ctest_in "$top/build" -j "$jobs" -LE "$SLOW_LABELS"
    phase "normal build: test programs shuffled" shuffle_pass "$top/build"
    phase "sanitizer build: tests" ctest_in "$top/build-asan" -j "$jobs" -LE "$SLOW_LABELS"
    # Each fuzz target over its seeds and a few thousand runs more.
    if [ "$fuzz" = 1 ]; then
      phase "fuzz regressions" ctest_in "$top/build-fuzz" -j "$jobs"
    else
      echo "No clang: the fuzz targets were not built."
    fi
    phase "normal build: whole program, long races (-j $slow_jobs)" \
      ctest_in "$top/build" -j "$slow_jobs" -L "$SLOW_LABELS"
    # The real-time races of the whole program and the robots' long races
    # on the main track are the normal build's: the sanitizer pass runs its
    # own races and renders, and the game under X.
    phase "sanitizer build: whole program under X (-j $slow_jobs)" \
      ctest_in "$top/build-asan" -j "$slow_jobs" -L x_server -LE 'whole_program|long_race'
    echo "=== Phases ($((SECONDS - begin)) s in all):"
    printf '  %s\n' "${results[@]}"
    exit "$any_failed"
    ;;
  *)
    echo "usage: $0 play|test" >&2
    exit 2
    ;;
esac
