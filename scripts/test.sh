#!/usr/bin/env bash
# Sets up, builds and runs every test: the plain build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer (with the window tests
# that put memory to work), and short fuzzing runs. Each phase says how
# long it took, and the last lines sum them up (docs/development.md).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

# The window tests the sanitized tree runs: a scripted game, bad data
# files, undo after a death, help, the hint's thread and the level editor
# with its checker's thread; not every pixel comparison a second time.
# docs/development.md lists them.
memory_window_tests='^(Window/AtEveryScale\.StepsAndCameraTurnsShowWhatTheRendererDraws/scale1|GameWindow\.(AStartThatCannotGoOnSaysWhyInABoxAndEndsWithStatusOne|ADamagedProgressFileOrNoPlaceForItNeverStopsTheGame|ADamagedHintsIndexIsSaidInOneLineAndTheGamePlaysOn|ALevelThatCannotBePlayedLeadsBackToTheMenu|UAfterADeathTakesTheFatalMoveBackAndAnyOtherKeyLeaves|F1ShowsTheHelpAndTheTurnGoesOnUnchanged|APackGivenOnTheCommandLineIsPlayedAndF1ShowsItsLevelsHint|SolvedLevelsAndTheirBestsAreShownAndRemembered)|HintsWindow\.|EditWindow\.|Scale/ScreenUpdate\.)'

times=()
# Runs a phase and records its wall time; a failing phase marks the run
# failed and the next phases still run.
status=0
phase() {
  local name=$1 start end result=0
  shift
  echo "=== phase $name"
  start=$(date +%s.%N)
  "$@" || result=1
  end=$(date +%s.%N)
  local took
  took=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')
  times+=("$(printf '%-22s %7s s%s' "$name" "$took" "$([ $result -eq 0 ] || echo '  FAILED')")")
  echo "=== phase $name: $took s"
  [ $result -eq 0 ] || status=1
  return 0
}

build_plain() { bash scripts/build.sh; }
build_asan() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DISOBOX_SANITIZE=ON -DISOBOX_BENCH=OFF >/dev/null &&
    cmake --build build-asan -j"$jobs"
}
build_fuzz() {
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DISOBOX_FUZZ=ON >/dev/null &&
    cmake --build build-fuzz -j"$jobs"
}

# Every test, the window tests among the others: each window test process
# starts an X server of its own, so nothing needs a display from here.
test_plain() { ctest --test-dir build --output-on-failure -j"$jobs"; }
test_asan() (
  result=0
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export LSAN_OPTIONS=suppressions="$root/tests/lsan.supp":print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE window || result=1
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -L window -R "$memory_window_tests" || result=1
  exit $result
)

# Short, bounded fuzzing of every reader, all at once, each from its
# corpus and for the same time; a longer run is in docs/development.md.
fuzz_all() {
  local pids=() names=() f name corpus result=0 i
  for f in build-fuzz/fuzz/*_fuzz; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    corpus="build-fuzz/corpus/$name"
    mkdir -p "$corpus"
    local seeds=()
    [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
    echo "fuzzing $name for ${ISOBOX_FUZZ_SECONDS:-20} s"
    "$f" -max_total_time="${ISOBOX_FUZZ_SECONDS:-20}" -rss_limit_mb=2048 -timeout=10 \
      "$corpus" "${seeds[@]}" >"build-fuzz/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
  done
  for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
      echo "${names[$i]}: $(tail -n 1 "build-fuzz/${names[$i]}.log")"
    else
      echo "${names[$i]} FAILED:"
      tail -n 40 "build-fuzz/${names[$i]}.log"
      result=1
    fi
  done
  return $result
}

all_start=$(date +%s.%N)
phase setup bash scripts/setup.sh
phase "build plain" build_plain
phase "build asan" build_asan
phase "build fuzz" build_fuzz
phase "tests plain" test_plain
phase "tests asan" test_asan
phase fuzzing fuzz_all
all_end=$(date +%s.%N)

echo "=== phase times ($jobs cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%s\n' "${times[@]}"
printf '%-22s %7s s\n' "all" "$(awk -v a="$all_start" -v b="$all_end" 'BEGIN { printf "%.1f", b - a }')"
if [ $status -eq 0 ]; then echo "all tests passed"; else echo "some tests FAILED"; fi
exit $status
