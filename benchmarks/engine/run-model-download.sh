#!/usr/bin/env bash
# Installs the generated tone model from archives padded to 15 MB and 150 MB with a member the
# installer reads through but does not keep, served on 127.0.0.1 at full speed.
#   benchmarks/engine/run-model-download.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${WORDLARK_BUILD_DIR:-$root/build}"
cmake --build "$build" --target wordlark_model_download wordlark_test_models wordlark >/dev/null
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
for megabytes in 15 150; do
  mkdir -p "$work/$megabytes"
  python3 - "$build/test-models/tone-model.tar.bz2" "$work/$megabytes/model.tar.bz2" "$megabytes" <<'PY'
import bz2, io, os, sys, tarfile
source, target, megabytes = sys.argv[1], sys.argv[2], int(sys.argv[3])
with tarfile.open(source) as old, tarfile.open(target, "w:bz2", compresslevel=1) as new:
    for member in old.getmembers():
        new.addfile(member, old.extractfile(member) if member.isfile() else None)
        folder = member.name.split("/")[0]
    # Random bytes do not compress: the archive is about this large.
    data = os.urandom(megabytes * 1000 * 1000)
    info = tarfile.TarInfo(folder + "/test_wavs/padding.bin")
    info.size = len(data)
    new.addfile(info, io.BytesIO(data))
PY
  "$build/bin/wordlark_model_download" --archive "$work/$megabytes/model.tar.bz2" \
    --server "$root/tests/support/fixtures/archive_server.py" --check "$build/bin/wordlark"
done
