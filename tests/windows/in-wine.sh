#!/usr/bin/env bash
# Runs a Windows program in the prefix of this test run: in-wine.sh FILE PROGRAM ARGS...
set -euo pipefail
WINEPREFIX=$(cat "$1")
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
shift
exec wine "$@"
