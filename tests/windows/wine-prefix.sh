#!/usr/bin/env bash
# start FILE: makes a fresh Wine prefix and writes its path to FILE.
# stop FILE: ends the prefix's Wine server and removes the prefix.
set -euo pipefail
action=$1
state=$2
export WINEDEBUG=-all
# No prompts to install Mono or Gecko: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="

stop() {
  [ -f "$state" ] || return 0
  WINEPREFIX=$(cat "$state")
  export WINEPREFIX
  wineserver -k || true
  case $WINEPREFIX in
    */packrill-wine.*) rm -rf "$WINEPREFIX" ;;
  esac
  rm -f "$state"
}

start() {
  stop  # what an interrupted run left
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/packrill-wine.XXXXXX")
  export WINEPREFIX
  echo "$WINEPREFIX" >"$state"
  # One server for the whole run, with the system's own processes that the
  # first program starts: each later program then starts quickly. Neither
  # keeps a test's output open, so a test ends when its script does.
  wineserver -p120 </dev/null >/dev/null 2>&1
  wineboot -i </dev/null >/dev/null 2>&1
}

case $action in
  start) start ;;
  stop) stop ;;
  *)
    echo "usage: $0 start|stop FILE" >&2
    exit 2
    ;;
esac
