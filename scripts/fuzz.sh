#!/usr/bin/env bash
# Builds the fuzz targets (clang, preset "fuzz") and runs each for the given
# number of seconds (default 600); any crash or mismatch fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
bash scripts/install-deps.sh
cmake --preset fuzz -DPACKRILL_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
ctest --preset fuzz --timeout $((seconds + 120))
