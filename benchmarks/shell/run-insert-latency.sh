#!/usr/bin/env bash
# Median time from a finished result to the text in the target field over 20 insertions (goal:
# at most 100 ms), into a Qt line edit of another process and into xterm. Uses $DISPLAY when set,
# otherwise a private Xvfb; starts openbox for focus either way unless a window manager runs.
#   benchmarks/shell/run-insert-latency.sh [build dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-${WORDLARK_BUILD_DIR:-$root/build}}"
bin="$build/bin/insert_latency"
[ -x "$bin" ] || cmake --build "$build" --target insert_latency

pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
if [ -z "${DISPLAY:-}" ]; then
  . "$root/scripts/start-xvfb.sh"
  start_xvfb
  pids+=("$XVFB_PID")
fi
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
  openbox >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
fi
export QT_QPA_PLATFORM=xcb LANG=C.UTF-8

"$bin" --target qt --runs 20
"$bin" --target xterm --runs 20
