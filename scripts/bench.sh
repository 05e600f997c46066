#!/usr/bin/env bash
# Builds the benchmarks (RelWithDebInfo, in build/ unless ISOBOX_BUILD_DIR
# names another tree) and runs every one of them. Arguments go to each
# benchmark, e.g. --benchmark_filter=Turn or --benchmark_repetitions=3.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${ISOBOX_BUILD_DIR:-build}
targets=()
for src in bench/*_bench.cpp; do targets+=("$(basename "$src" .cpp)"); done
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DISOBOX_BENCH=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
status=0
for name in "${targets[@]}"; do
  echo "== $name"
  "$dir/bench/$name" "$@" || status=1
done
exit $status
