# Sourced by the test and benchmark scripts: starts Xvfb on the first free display, exports
# DISPLAY and sets XVFB_PID. Usage: start_xvfb [LOGFILE]; returns 1 if it did not come up.
start_xvfb() {
  local log="${1:-/dev/null}" display=99 attempt
  for attempt in 1 2 3 4 5; do
    while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display+1)); done
    # -noreset: without it the server resets whenever its last client leaves, and a program
    # started in that moment cannot connect.
    Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp -noreset >"$log" 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$display"
    for _ in $(seq 100); do
      # Another session may have taken the same display a moment earlier: then this server
      # exits, and the display that answers is not ours.
      kill -0 "$XVFB_PID" 2>/dev/null || break
      xdpyinfo >/dev/null 2>&1 && return 0
      sleep 0.1
    done
    kill -0 "$XVFB_PID" 2>/dev/null && { xdpyinfo >/dev/null 2>&1; return; }
    display=$((display+1))
  done
  return 1
}
