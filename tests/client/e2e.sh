#!/usr/bin/env bash
# Packdesk end to end: the built program under Xvfb against a registry of its
# own with Packrill registered by comreg. Types two entries and runs Optimize
# with the keyboard, saves a screenshot, closes the window as a window manager
# would, and expects exit status 0.
# Usage: e2e.sh PACKDESK PACKRILL_SO COMREG OUTPUT_DIR
set -euo pipefail

packdesk=$1 packrill=$2 comreg=$3 out=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xvfb_pid='' packdesk_pid=''

cleanup() {
  [ -n "$packdesk_pid" ] && kill "$packdesk_pid" 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "e2e: $*" >&2; exit 1; }
# shellcheck source=xvfb.sh
. "$here/xvfb.sh"

export COMRT_REGISTRY=$work/registry.db
"$comreg" register "$packrill" || fail "comreg could not register $packrill"

start_xvfb "$work"

"$packdesk" >"$work/packdesk.log" 2>&1 &
packdesk_pid=$!

window=''
for _ in $(seq 100); do
  window=$(xdotool search --name '^Bin-packing Client$' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  kill -0 "$packdesk_pid" 2>/dev/null || fail "Packdesk ended early: $(cat "$work/packdesk.log")"
  sleep 0.1
done
[ -n "$window" ] || fail "no window captioned 'Bin-packing Client'"
xdotool windowfocus --sync "$window"
sleep 0.3

keys() { xdotool key --delay 30 "$@"; }
# Select an edit's text with its label's accelerator and type over it.
fill() { keys "alt+$1" ctrl+a; xdotool type --delay 20 "$2"; }

fill q 2; fill d long; fill v 600; keys alt+a
fill q 1; keys Tab ctrl+a; xdotool type --delay 20 short; keys Tab ctrl+a; xdotool type --delay 20 500
keys Tab space  # Tab reaches Add Item, space presses it
fill z 1000; keys alt+o
sleep 1

# A message box (captioned with the program's name) means a step failed.
if xdotool search --onlyvisible --name '^Packdesk$' >/dev/null 2>&1; then
  import -window root "$out/packdesk-e2e-error.png" || true
  fail "Packdesk showed a message box; see $out/packdesk-e2e-error.png"
fi

# Expand the first bin (the tree makes it current on focus) so that the
# screenshot shows items as well.
keys alt+z Tab Right
sleep 0.3
import -window root "$work/screen.png"
read -r x y w h < <(xwininfo -id "$window" |
  awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width/{w=$NF} /Height/{h=$NF} END{print x, y, w, h}')
convert "$work/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$out/packdesk-e2e.png"
echo "e2e: screenshot in $out/packdesk-e2e.png"

python3 "$here/close_window.py" "$window"
status=0
for _ in $(seq 50); do
  kill -0 "$packdesk_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$packdesk_pid" 2>/dev/null && fail "Packdesk did not close"
wait "$packdesk_pid" || status=$?
packdesk_pid=''
[ "$status" -eq 0 ] || fail "Packdesk exited with status $status: $(cat "$work/packdesk.log")"
echo "e2e: Packdesk closed with exit status 0"
