#!/usr/bin/env bash
# Fails when a tracked C or C++ source is not laid out as .clang-format says,
# and prints what clang-format would change. Skips (77) without clang-format
# or outside a git checkout.
set -uo pipefail
cd "$(dirname "$0")/.."

format=$(command -v clang-format || true)
if [ -z "$format" ]; then
  echo "clang-format is not installed" >&2
  exit 77
fi
if ! files=$(git ls-files '*.c' '*.h' '*.cpp' 2>/dev/null) || [ -z "$files" ]; then
  echo "not a git checkout: no list of tracked sources" >&2
  exit 77
fi

# shellcheck disable=SC2086
"$format" --dry-run --Werror $files
