#!/usr/bin/env bash
# orvaly-render built as WebAssembly, run by Node on the real file system,
# must write the golden WAV file byte for byte, with the default threads
# (the web build has one) as with --threads 1, and exit 0.
#
#   render_node_test.sh NODE ORVALY_RENDER_JS GOLDEN_SHA256_FILE
set -euo pipefail
node=$1 render=$2 golden=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

expected=$(cut -d' ' -f1 "$golden")
for threads in "" "--threads 1"; do
  # shellcheck disable=SC2086  # the option is two words or none
  "$node" "$render" --quiet $threads -o "$work/song.wav"
  actual=$(sha256sum "$work/song.wav" | cut -d' ' -f1)
  if [ "$actual" != "$expected" ]; then
    echo "FAIL: orvaly-render.js ${threads:-(default threads)} wrote $actual, not the golden $expected" >&2
    exit 1
  fi
  echo "ok: orvaly-render.js ${threads:-(default threads)} wrote the golden file"
done
