#!/usr/bin/env bash
# The dictionary editor's measures with 10,000 entries on a private X server with a window
# manager: a search keystroke until the list shows it, and an entry edit's keystroke (saving
# and rebuilding the matcher included); then one edit's save alone for 1,000 to 50,000 entries.
#   benchmarks/ui/run-settings-benchmarks.sh [build dir] [keystrokes] [entries]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-${WORDLARK_BUILD_DIR:-$root/build}}"
keystrokes="${2:-50}"
entries="${3:-10000}"
bin="$build/bin/settings_benchmarks"
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec dbus-run-session -- "$0" "$build" "$keystrokes" "$entries"
fi
scratch="$(mktemp -d /tmp/wordlark-bench.XXXXXX)"
chmod 700 "$scratch"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$scratch"; }
trap cleanup EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_RUNTIME_DIR="$scratch/runtime"
export QT_QPA_PLATFORM=xcb LANG=C.UTF-8 TMPDIR="$scratch"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
. "$root/scripts/start-xvfb.sh"
start_xvfb "$scratch/xvfb.log"
pids+=("$XVFB_PID")
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

"$bin" search "$keystrokes" "$entries"
"$bin" edit "$keystrokes" "$entries"
"$bin" save "$keystrokes"
