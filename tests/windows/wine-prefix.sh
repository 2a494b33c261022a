#!/usr/bin/env bash
# start FILE: makes a fresh Wine prefix and writes its path to FILE.
# stop FILE: ends the prefix's Wine server and removes the prefix.
set -euo pipefail
action=$1
state=$2
export WINEDEBUG=-all
# No prompts to install Mono or Gecko: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="

case $action in
  start)
    WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/packrill-wine.XXXXXX")
    export WINEPREFIX
    echo "$WINEPREFIX" >"$state"
    # One server for the whole run, with the system's own processes that the
    # first program starts: each later program then starts quickly. Neither
    # keeps a test's output open, so a test ends when its script does.
    wineserver -p120 </dev/null >/dev/null 2>&1
    wineboot -i </dev/null >/dev/null 2>&1
    ;;
  stop)
    [ -f "$state" ] || exit 0
    WINEPREFIX=$(cat "$state")
    export WINEPREFIX
    wineserver -k || true
    case $WINEPREFIX in
      */packrill-wine.*) rm -rf "$WINEPREFIX" ;;
    esac
    rm -f "$state"
    ;;
  *)
    echo "usage: $0 start|stop FILE" >&2
    exit 2
    ;;
esac
