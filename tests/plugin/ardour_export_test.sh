#!/usr/bin/env bash
# The plugin in Ardour 7 with the transport rolling: ardour7-lua makes a
# session headless (its dummy backend, no JACK) with the tempo map at 137
# beats per minute, a MIDI track with the plugin from the build tree and a
# region of the piano piece written at that tempo; ardour7-export exports
# the session range as 32-bit floats. Ardour compensates the plugin's
# latency itself, so the export must hold orvaly-render's floats of the same
# file from its first frame. Ardour flushes subnormal floats to zero in its
# process threads by default; the session's private configuration turns
# that off, as the engine's bits require. Skipped (77) when Ardour 7 or
# midicsv is missing.
#
#   ardour_export_test.sh BUNDLE_DIR WRITE_PIANO_PIECE ORVALY_RENDER FLOAT_WAV_CHECK
set -uo pipefail
bundle=$1
write_piano_piece=$2
orvaly_render=$3
float_wav_check=$4
source "$(dirname "$0")/../support/check.sh"

for tool in ardour7-lua ardour7-export midicsv; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing (scripts/setup installs ardour and midicsv)"
    exit 77
  fi
done

bpm=137
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Ardour's configuration, caches and plugin lists stay in the work folder.
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
export LV2_PATH=$(dirname "$bundle")
mkdir -p "$XDG_CONFIG_HOME/ardour7"
cat >"$XDG_CONFIG_HOME/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="denormal-model" value="DenormalNone"/>
  </Config>
</Ardour>
XML

check "the piano piece is written at $bpm beats per minute" \
  "$write_piano_piece" "$work/piece.mid" "$bpm"
check "orvaly-render renders it as floats" \
  "$orvaly_render" --song "$work/piece.mid" --setup song --format f32 -o "$work/render.wav"

# The file's notes as note(start, length, channel, key, velocity) calls, in
# its ticks, for the session script.
midicsv "$work/piece.mid" | awk -F', ' '
  $3 == "Header" { printf "division = %d\n", $6 }
  $3 == "Note_on_c" && $6 > 0 { key = $4 "/" $5; start[key] = $2; velocity[key] = $6; next }
  $3 == "Note_off_c" || $3 == "Note_on_c" {
    key = $4 "/" $5
    if (key in start) {
      printf "note(%d, %d, %d, %d, %d)\n", start[key], $2 - start[key], $4, $5, velocity[key]
      delete start[key]
    }
  }' >"$work/notes.lua"
check "the piece has its 57 notes" [ "$(grep -c '^note(' "$work/notes.lua")" -eq 57 ]

# Ardour at times hangs or crashes on its way out when the machine is busy:
# each step gets a time limit and a second attempt, and its log is shown
# when both fail.
ardour_step() {
  local log=$1
  shift
  for attempt in 1 2; do
    "$@" >"$log" 2>&1 && return 0
    echo "note: attempt $attempt of $* failed ($?)"
  done
  tail -20 "$log"
  return 1
}

# The session's range covers the render and a latency more.
frames=$(( $(stat -c %s "$work/render.wav") / 8 + 2048 ))
make_session() {
  rm -rf "$work/session"
  SESSION_DIR="$work/session" SESSION_NAME=piece BPM="$bpm" LENGTH_FRAMES="$frames" \
    NOTES="$work/notes.lua" timeout -k 5 25 ardour7-lua "$(dirname "$0")/ardour_session.lua" ||
    return 1
  # The Lua interface sets no session range: it goes into the session
  # file, in Ardour's superclock units (282 240 000 a second, 6 400 a frame).
  sed -i "s|<Locations/>|<Locations><Location id=\"1\" name=\"session\" start=\"a0\" end=\"a$((frames * 6400))\" flags=\"IsSessionRange\" locked=\"0\" timestamp=\"0\" cue=\"0\"/></Locations>|" \
    "$work/session/piece.ardour" && grep -q IsSessionRange "$work/session/piece.ardour"
}
check "ardour7-lua makes the session, with its range" \
  ardour_step "$work/lua.log" make_session
check "ardour7-export exports it as floats" ardour_step "$work/export.log" \
  timeout -k 5 25 ardour7-export -b float -o "$work/export.wav" "$work/session" piece
check "the export holds the render's floats" \
  "$float_wav_check" "$work/export.wav" "$work/render.wav"
[ "$failures" -eq 0 ]
