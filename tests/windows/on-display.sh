#!/usr/bin/env bash
# Runs a Windows program under Wine on an X display of its own (Xvfb), in a
# fresh prefix made on that display: without one the system makes no window.
# Usage: on-display.sh PROGRAM ARGS...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
xvfb_pid=''

cleanup() {
  bash "$here/wine-prefix.sh" stop "$work/prefix.path" || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "on-display: $*" >&2
  exit 1
}

# shellcheck source=../client/xvfb.sh
. "$here/../client/xvfb.sh"
start_xvfb "$work"
bash "$here/wine-prefix.sh" start "$work/prefix.path"
WINEPREFIX=$(cat "$work/prefix.path") wine "$@"
