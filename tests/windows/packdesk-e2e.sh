#!/usr/bin/env bash
# Packdesk.exe end to end under Wine and Xvfb, in a fresh prefix of its own
# whose system processes know the display: regsvr32 registers Packrill.dll,
# the keyboard types two entries, the bin size and Alt+O, and the window is
# read back from another process (labels, buttons, tree). Saves a
# screenshot, closes the window as its close box does, expects status 0.
# Usage: packdesk-e2e.sh PACKDESK_EXE PACKRILL_DLL WINDOW_PROBE_EXE OUTPUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
packdesk=$(realpath "$1") dll=$(realpath "$2") probe=$(realpath "$3") out=$4
work=$(mktemp -d)
xvfb_pid='' packdesk_pid=''

cleanup() {
  [ -n "$packdesk_pid" ] && kill "$packdesk_pid" 2>/dev/null || true
  bash "$here/wine-prefix.sh" stop "$work/prefix.path" || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=../client/xvfb.sh
. "$here/../client/xvfb.sh"

fail() {
  echo "packdesk-e2e: $*" >&2
  [ -s "$work/probe.txt" ] && head -n 30 "$work/probe.txt" | sed 's/^/  /' >&2
  exit 1
}

start_xvfb "$work"

# A prefix made on a display: its desktop process then draws the windows.
bash "$here/wine-prefix.sh" start "$work/prefix.path"
WINEPREFIX=$(cat "$work/prefix.path")
export WINEPREFIX
# With no window manager on the display, Wine draws the frames itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null
wine regsvr32 /s "$dll" || fail "regsvr32 could not register $dll"

wine "$packdesk" >"$work/packdesk.log" 2>&1 &
packdesk_pid=$!

# probe: what the window shows now, as read from another process.
probe() { wine "$probe" 'Bin-packing Client' | tr -d '\r' >"$work/probe.txt"; }
# until TEXT: waits up to ten seconds for a line of the probe.
until_shown() {
  for _ in $(seq 50); do
    probe && grep -qxF -- "$1" "$work/probe.txt" && return 0
    kill -0 "$packdesk_pid" 2>/dev/null || fail "Packdesk.exe ended early: $(cat "$work/packdesk.log")"
    sleep 0.2
  done
  fail "never shown: '$1'"
}

until_shown 'Static: Best Algorithm not yet determined'
window=$(xdotool search --onlyvisible --name '^Bin-packing Client$' | head -n1)
[ -n "$window" ] || fail "no X window captioned 'Bin-packing Client'"
# The keyboard's focus, with a click on the window's own background.
xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" 125 192 click 1
sleep 0.5
import -window root "$work/before.png"

keys() { xdotool key --delay 40 "$@"; }
typed() { xdotool type --delay 30 "$1"; }
# An edit reached through its label's accelerator, its text typed over.
fill() { keys "alt+$1" End shift+Home; typed "$2"; }

fill q 2; fill d long; fill v 600; keys alt+a
fill q 1; fill d short; fill v 500; keys alt+a
fill z 1000; keys alt+o

until_shown 'Static: Next Fit'
grep -qxF 'Static: 43.33% waste' "$work/probe.txt" || fail "the waste is not 43.33%"
grep -qxF 'Button: &Add Item (disabled)' "$work/probe.txt" || fail "Add Item is still enabled"
grep -qxF 'Button: &Optimize! (disabled)' "$work/probe.txt" || fail "Optimize! is still enabled"
# tree_is TEXT WHY: the tree's nodes, one a line, are TEXT.
tree_is() { [ "$(grep '^node:' "$work/probe.txt")" = "$1" ] || fail "$2"; }
# The bins are there, closed; a bin's items come when it is opened.
tree_is $'node: Bin 1\nnode: Bin 2\nnode: Bin 3' "the tree is not the three bins of Next Fit, closed"
if xdotool search --onlyvisible --name '^Packdesk$' >/dev/null 2>&1; then fail "Packdesk.exe showed a message box"; fi
keys End
until_shown 'selected: Bin 3'

# The first bin opened, so that the screenshot shows an item too.
keys Home Right
until_shown 'node:   long'
tree_is $'node: Bin 1\nnode:   long\nnode: Bin 2\nnode: Bin 3' "opening Bin 1 did not show its item alone"
sleep 0.5
import -window root "$work/after.png"
keys Down Down Right Down Down Right End
until_shown 'selected: short'
tree_is $'node: Bin 1\nnode:   long\nnode: Bin 2\nnode:   long\nnode: Bin 3\nnode:   short' \
  "the opened bins do not hold the items of Next Fit in order"
[ "$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 || true)" != 0 ] ||
  fail "the screen did not change with the run"
read -r x y w h < <(xwininfo -id "$window" |
  awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width/{w=$NF} /Height/{h=$NF} END{print x, y, w, h}')
convert "$work/after.png" -crop "${w}x${h}+${x}+${y}" +repage "$out/packdesk-windows-e2e.png"
echo "packdesk-e2e: screenshot in $out/packdesk-windows-e2e.png"

wine "$probe" --close 'Bin-packing Client' || fail "the window could not be asked to close"
for _ in $(seq 50); do
  kill -0 "$packdesk_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$packdesk_pid" 2>/dev/null && fail "Packdesk.exe did not close"
status=0
wait "$packdesk_pid" || status=$?
packdesk_pid=''
[ "$status" -eq 0 ] || fail "Packdesk.exe exited with status $status: $(cat "$work/packdesk.log")"
echo "packdesk-e2e: the run showed Next Fit with 43.33% waste and its three bins; closed with status 0"
