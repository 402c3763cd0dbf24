#!/usr/bin/env bash
# The panel's measures on a private X server with a window manager, like a desktop session:
# show latency, CPU of level updates while listening, and resident memory against a bare
# Qt Quick window.
#   benchmarks/ui/run-panel-benchmarks.sh [build dir] [level seconds]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-${WORDLARK_BUILD_DIR:-$root/build}}"
seconds="${2:-30}"
bin="$build/bin/panel_benchmarks"
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec dbus-run-session -- "$0" "$build" "$seconds"
fi
scratch="$(mktemp -d /tmp/wordlark-bench.XXXXXX)"
chmod 700 "$scratch"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$scratch"; }
trap cleanup EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_RUNTIME_DIR="$scratch/runtime"
export QT_QPA_PLATFORM=xcb LANG=C.UTF-8
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
. "$root/scripts/start-xvfb.sh"
start_xvfb "$scratch/xvfb.log"
pids+=("$XVFB_PID")
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

"$bin" show 20
"$bin" level "$seconds"
panel=$("$bin" rss-panel 2>/dev/null | tail -1)
rm -rf "$XDG_CONFIG_HOME"
bare=$("$bin" rss-bare 2>/dev/null | tail -1)
awk -v p="$panel" -v b="$bare" 'BEGIN {
  printf "memory: idle with the panel created and hidden %.1f MB; bare Qt Quick window with one Text %.1f MB; ratio %.2f (goal <= 1.5)\n", p / 1024, b / 1024, p / b }'
