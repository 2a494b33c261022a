#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the plain build, the
# sanitizer build, a bounded run of each fuzz target, and the 32-bit Windows
# build under Wine. Each preset's time is shown at its end.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=${JOBS:-$(nproc)}
for preset in default sanitize fuzz windows; do
  start=$SECONDS
  echo "== $preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: test"
  ctest --preset "$preset"
  echo "== $preset: $((SECONDS - start)) s"
done
