#!/usr/bin/env bash
# Press -> capture latency, main-thread stalls and stop -> final latency of a dictation, with
# the real recognizer and the generated tone model, in a private session (Xvfb, PipeWire with a
# virtual microphone). Needs a build with tests (for the tone model).
#   benchmarks/engine/run-dictation-latency.sh [presses] [finishes]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${WORDLARK_BUILD_DIR:-$root/build}"
cmake --build "$build" --target wordlark_dictation_latency wordlark_test_models wordlark >/dev/null
# The press/stop cycles use the streaming model; the finishes run without and with the second
# pass (the generated offline model).
exec dbus-run-session -- "$root/scripts/test-session" --run bash -c '
  set -euo pipefail
  root="$1"; build="$2"; presses="$3"; finishes="$4"
  work="$(mktemp -d)"; trap "rm -rf \"$work\"" EXIT
  # The generated models, not the published archives that the shipped catalog pins.
  export WORDLARK_MODEL_CATALOG="$build/test-models/test-catalog.txt"
  "$root/scripts/install-korean-model" "$build/test-models/tone-model.tar.bz2" \
    --dest "$work/ko-KR" --program "$build/bin/wordlark" >/dev/null
  "$root/scripts/install-korean-model" "$build/test-models/offline-tone-model.tar.bz2" \
    --dest "$work/ko-KR-offline" --program "$build/bin/wordlark" >/dev/null
  pactl load-module module-null-sink sink_name=bench_vmic rate=16000 channels=1 >/dev/null
  pactl load-module module-remap-source master=bench_vmic.monitor source_name=bench_vmic_in >/dev/null
  # Ten seconds of tones and pauses, as a short dictation.
  parts=()
  for i in 1 2 3 4 5; do
    sox -n -r 16000 -c 1 -b 16 "$work/t$i.wav" synth 0.5 sine $([ $((i % 2)) = 1 ] && echo 440 || echo 3000) vol 0.3 pad 0.7 0.8
    parts+=("$work/t$i.wav")
  done
  sox "${parts[@]}" "$work/tones.wav"
  # A 5 s segment (tones with short pauses), a pause that ends it, and one more tone.
  long=()
  for i in 1 2 3 4 5; do
    sox -n -r 16000 -c 1 -b 16 "$work/l$i.wav" synth 0.5 sine 440 vol 0.3 pad 0.25 0.25
    long+=("$work/l$i.wav")
  done
  sox -n -r 16000 -c 1 -b 16 "$work/pause.wav" trim 0 2.0
  sox -n -r 16000 -c 1 -b 16 "$work/next.wav" synth 0.5 sine 3000 vol 0.3 pad 0 1.0
  sox "${long[@]}" "$work/pause.wav" "$work/next.wav" "$work/long.wav"
  # The virtual microphone is the default input, looked up at every start as the program does.
  pactl set-default-source bench_vmic_in
  "$build/bin/wordlark_dictation_latency" --model-folder "$work/ko-KR" \
    --second-pass-folder "$work/ko-KR-offline" --long-segment "$work/long.wav" \
    --tones "$work/tones.wav" --presses "$presses" --finishes "$finishes"
' _ "$root" "$build" "${1:-20}" "${2:-20}"
