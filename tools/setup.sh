#!/usr/bin/env bash
# Installs what is missing, builds, and then either starts the game on the
# generated data ("play") or runs every test in the normal and the
# sanitizer build ("test"). Run as root or with sudo on Debian 12.
set -euo pipefail

mode=${1:-play}
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${RUTLINE_JOBS:-$(nproc)}
# ccache, where it is installed, makes rebuilds of a second checkout cheap.
launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

PACKAGES=(build-essential cmake pkg-config
  libsdl2-dev libode-dev libpng-dev zlib1g-dev libgl-dev libegl-dev
  libgl1-mesa-dri libegl-mesa0 libfreetype-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdg-utils openssl
  libx11-dev libxtst-dev libxfixes-dev x11-xkb-utils clang libclang-rt-dev)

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

# The lines are learned once, by the normal build (a few minutes of racing);
# the sanitizer and fuzz trees ship what it learned (or, where it shipped
# its seed, learn for themselves as configured).
learned_option() {
  local folder=$top/build/lines/learned
  [ -f "$folder/lines_novice" ] || folder=
  learned=(-DRUTLINE_LEARNED_LINES="$folder")
}

build() {  # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S "$top" -B "$dir" "${launcher[@]}" "$@" > /dev/null
  cmake --build "$dir" -j "$jobs"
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

install_missing
case "$mode" in
  play)
    build "$top/build"
    if [ ! -x "$top/build/bin/rutline" ]; then
      echo "Built the libraries; there is no game program to start yet."
      exit 0
    fi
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
    (cd "$top/build" && ctest --output-on-failure -j "$jobs")
    shuffle_pass "$top/build"
    # The real-time races of the whole program and the robots' long races
    # on the main track are the normal build's: the sanitizer pass runs its
    # own races and renders.
    (cd "$top/build-asan" && ctest --output-on-failure -j "$jobs" -LE 'whole_program|long_race')
    # Each fuzz target over its seeds and a few thousand runs more.
    if [ "$fuzz" = 1 ]; then
      (cd "$top/build-fuzz" && ctest --output-on-failure -j "$jobs")
    else
      echo "No clang: the fuzz targets were not built."
    fi
    ;;
  *)
    echo "usage: $0 play|test" >&2
    exit 2
    ;;
esac
