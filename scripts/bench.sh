#!/bin/sh
# Builds the benchmarks (preset "bench") and runs them; extra arguments go to
# the benchmark program (e.g. --benchmark_filter=FirstFit).
set -e
cd "$(dirname "$0")/.."
BUILD=${PACKRILL_BENCH_DIR:-build/bench}
cmake --preset bench -B "$BUILD" >/dev/null
cmake --build "$BUILD" --target packing_bench
exec "$BUILD/bench/packing_bench" "$@"
