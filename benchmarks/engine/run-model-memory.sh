#!/usr/bin/env bash
# Load time, resident memory, and press -> audio / partial / final before and after the models
# were released, with the real recognizer, for the live model alone, the offline model alone and
# both, in a private session (Xvfb, PipeWire with a virtual microphone). By default with the
# stand-ins that have the published models' file sizes (built on request: the
# wordlark_benchmark_models target); "small" uses the tiny generated models of the tests.
#   benchmarks/engine/run-model-memory.sh [real|small] [rounds]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${WORDLARK_BUILD_DIR:-$root/build}"
size="${1:-real}"
if [ "$size" = real ]; then
  cmake --build "$build" --target wordlark_model_memory wordlark_benchmark_models wordlark >/dev/null
  live="$build/benchmark-models/tone-model-real-size.tar.bz2"
  offline="$build/benchmark-models/offline-tone-model-real-size.tar.bz2"
  catalog="$build/benchmark-models/benchmark-catalog.txt"
else
  cmake --build "$build" --target wordlark_model_memory wordlark_test_models wordlark >/dev/null
  live="$build/test-models/tone-model.tar.bz2"
  offline="$build/test-models/offline-tone-model.tar.bz2"
  catalog="$build/test-models/test-catalog.txt"
fi
exec dbus-run-session -- "$root/scripts/test-session" --run bash -c '
  set -euo pipefail
  exec 2>&1
  root="$1"; build="$2"; live="$3"; offline="$4"; catalog="$5"; rounds="$6"
  work="$(mktemp -d)"; trap "rm -rf \"$work\"" EXIT
  # Installed as the real ones are, with a catalog that names them without pins.
  export WORDLARK_MODEL_CATALOG="$catalog"
  "$root/scripts/install-korean-model" "$live" --dest "$work/ko-KR" \
    --program "$build/bin/wordlark" >/dev/null
  "$root/scripts/install-korean-model" "$offline" --dest "$work/ko-KR-offline" \
    --program "$build/bin/wordlark" >/dev/null
  du -sh "$work/ko-KR" "$work/ko-KR-offline"
  pactl load-module module-null-sink sink_name=bench_vmic rate=16000 channels=1 >/dev/null
  pactl load-module module-remap-source master=bench_vmic.monitor source_name=bench_vmic_in >/dev/null
  # "하나 다섯": two tones, the first 0.3 s after the press.
  sox -n -r 16000 -c 1 -b 16 "$work/low.wav" synth 0.5 sine 440 vol 0.3 pad 0.3 0.8
  sox -n -r 16000 -c 1 -b 16 "$work/high.wav" synth 0.5 sine 3000 vol 0.3 pad 0 0.5
  sox "$work/low.wav" "$work/high.wav" "$work/tones.wav"
  run() {
    echo "== $1"; shift
    "$build/bin/wordlark_model_memory" --device bench_vmic_in --sink bench_vmic \
      --tones "$work/tones.wav" --rounds "$rounds" "$@"
  }
  run "live model alone" --model-folder "$work/ko-KR"
  run "offline model alone" --second-pass-folder "$work/ko-KR-offline"
  run "both models" --model-folder "$work/ko-KR" --second-pass-folder "$work/ko-KR-offline"
  run "no model"
' _ "$root" "$build" "$live" "$offline" "$catalog" "${2:-3}"
