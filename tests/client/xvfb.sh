# Sourced by the end-to-end scripts: start_xvfb WORK_DIR starts an X server
# of its own, sets xvfb_pid and exports DISPLAY; the caller's fail() reports.
# Xvfb takes the first free display itself and writes its number once it
# listens, so runs side by side (or one just ending) never share a display.
start_xvfb() {
  local work=$1 display_fd
  exec {display_fd}>"$work/display"
  Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec {display_fd}>&-
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
  done
  [ -s "$work/display" ] || fail "Xvfb gave no display"
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
}
