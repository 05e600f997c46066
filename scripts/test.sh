#!/usr/bin/env bash
# Sets up, builds and runs every test: the plain build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and short fuzzing runs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
bash scripts/setup.sh

bash scripts/build.sh
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DISOBOX_SANITIZE=ON -DISOBOX_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DISOBOX_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs"

# Tests that need keyboard, mouse or a window get a virtual display when
# there is no real one.
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then
      Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=:$n
      break
    fi
  done
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

status=0
# The window tests drive a real X server with synthetic input. A key sent in
# the short gap between a new picture showing and the game emptying its key
# buffer for the next turn is dropped as the game means it to be, so a window
# test that fails is run again, up to three times in all; every other test
# runs once.
run_ctest() {
  local tree=$1 result=0
  ctest --test-dir "$tree" --output-on-failure -j"$jobs" -LE window || result=1
  ctest --test-dir "$tree" --output-on-failure -L window --repeat until-pass:3 || result=1
  return $result
}
run_ctest build || status=1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions="$root/tests/lsan.supp":print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest build-asan || status=1

# Short, bounded fuzzing of every reader; a longer run is in the README.
for f in build-fuzz/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  echo "fuzzing $name for ${ISOBOX_FUZZ_SECONDS:-20} s"
  if ! "$f" -max_total_time="${ISOBOX_FUZZ_SECONDS:-20}" -rss_limit_mb=2048 -timeout=10 \
        "$corpus" "${seeds[@]}" >"build-fuzz/$name.log" 2>&1; then
    tail -n 40 "build-fuzz/$name.log"
    status=1
  else
    tail -n 1 "build-fuzz/$name.log"
  fi
done

if [ $status -eq 0 ]; then echo "all tests passed"; else echo "some tests FAILED"; fi
exit $status
