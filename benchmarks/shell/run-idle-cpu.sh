#!/usr/bin/env bash
# CPU used by the running program over a quiet minute with no dictation (goal: at most 0.5 %
# of one core). Starts the real program on $DISPLAY, or on a private Xvfb, with a throwaway
# home, lets it settle, then reads its CPU time from /proc before and after.
#   benchmarks/shell/run-idle-cpu.sh [build dir] [seconds]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-${WORDLARK_BUILD_DIR:-$root/build}}"
seconds="${2:-60}"
bin="$build/bin/wordlark"
[ -x "$bin" ] || cmake --build "$build" --target wordlark

scratch="$(mktemp -d)"
chmod 700 "$scratch"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$scratch"; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  . "$root/scripts/start-xvfb.sh"
  start_xvfb
  pids+=("$XVFB_PID")
fi
mkdir -p "$scratch/runtime" && chmod 700 "$scratch/runtime"
HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
  XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=xcb "$bin" >/dev/null 2>&1 &
pid=$!
pids+=($pid)
sleep 5
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks "$pid")
start=$(date +%s.%N)
sleep "$seconds"
after=$(ticks "$pid")
end=$(date +%s.%N)
awk -v b="$before" -v a="$after" -v hz="$hz" -v s="$start" -v e="$end" 'BEGIN {
  cpu = (a - b) / hz; wall = e - s;
  printf "idle: %.2f s CPU over %.1f s = %.3f %% of one core (goal <= 0.5 %%)\n", cpu, wall, 100 * cpu / wall }'
