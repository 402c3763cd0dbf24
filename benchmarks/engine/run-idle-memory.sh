#!/usr/bin/env bash
# The running program's resident memory over its first minutes with no dictation: with no model
# installed, and with both stand-ins of the published models' sizes (the
# wordlark_benchmark_models target) installed as a user would, which the program loads at start
# and releases after ten minutes unused. Samples VmRSS every 30 s for 11 minutes (the idle time
# plus one), in a private session.
#   benchmarks/engine/run-idle-memory.sh [minutes]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${WORDLARK_BUILD_DIR:-$root/build}"
cmake --build "$build" --target wordlark wordlark_benchmark_models >/dev/null
exec dbus-run-session -- "$root/scripts/test-session" --run bash -c '
  set -euo pipefail
  exec 2>&1
  root="$1"; build="$2"; minutes="$3"
  models="$build/benchmark-models"
  export WORDLARK_MODEL_CATALOG="$models/benchmark-catalog.txt"
  pids=()
  trap "for p in \"\${pids[@]}\"; do kill \$p 2>/dev/null || true; done" EXIT
  start() { # home, with models (0/1)
    mkdir -p "$1/config" "$1/data"
    if [ "$2" = 1 ]; then
      "$root/scripts/install-korean-model" "$models/tone-model-real-size.tar.bz2" \
        --dest "$1/data/wordlark/models/ko-KR" --program "$build/bin/wordlark" >/dev/null 2>&1
      "$root/scripts/install-korean-model" "$models/offline-tone-model-real-size.tar.bz2" \
        --dest "$1/data/wordlark/models/ko-KR-offline" --program "$build/bin/wordlark" >/dev/null 2>&1
    fi
    HOME="$1" XDG_CONFIG_HOME="$1/config" XDG_DATA_HOME="$1/data" "$build/bin/wordlark" \
      >"$1/wordlark.log" 2>&1 &
    pids+=($!)
  }
  rss() { awk "/^VmRSS/ { printf \"%.1f\", \$2 / 1024 }" "/proc/$1/status"; }
  # One program at a time: a second one would take over from the first.
  for installed in 0 1; do
    home="$(mktemp -d)"
    start "$home" "$installed"
    pid=${pids[-1]}
    echo "== $([ $installed = 1 ] && echo "both models installed" || echo "no model installed")"
    for ((s = 0; s <= minutes * 60; s += 30)); do
      sleep $([ $s = 0 ] && echo 5 || echo 30)
      [ -e "/proc/$pid/status" ] || break
      echo "$((s == 0 ? 5 : s)) s: VmRSS $(rss $pid) MB"
      if [ $installed = 0 ] && [ $s -ge 60 ]; then break; fi
    done
    if kill $pid 2>/dev/null; then
      wait $pid 2>/dev/null || true
    else
      wait $pid && status=0 || status=$?
      echo "the program ended early, status $status:"; cat "$home/wordlark.log"
    fi
    rm -rf "$home"
  done
' _ "$root" "$build" "${1:-11}"
