#!/usr/bin/env bash
# Median latency of the global shortcut over 50 presses (goal: at most 20 ms), measured twice:
# with the press sent by XTEST from inside the benchmark, and with `xdotool key F5`.
# Uses $DISPLAY when set, otherwise a private Xvfb.
#   benchmarks/hotkey/run-hotkey-latency.sh [build dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-${WORDLARK_BUILD_DIR:-$root/build}}"
bin="$build/bin/hotkey_latency"
[ -x "$bin" ] || cmake --build "$build" --target hotkey_latency

xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; true' EXIT
if [ -z "${DISPLAY:-}" ]; then
  . "$root/scripts/start-xvfb.sh"
  start_xvfb
  xvfb_pid=$XVFB_PID
fi
export QT_QPA_PLATFORM=xcb

"$bin" --presses 50 --via xtest
"$bin" --presses 50 --via xdotool
