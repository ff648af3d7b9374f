#!/usr/bin/env bash
# The plugin played live: a private JACK server on the dummy driver (no
# sound hardware), jalv hosting the plugin from the build tree,
# jack_midiseq striking a note on channel 1 (the plucks) once a second, and
# jack_rec recording the plugin's output. The recording must hold strikes
# at the pitch and level of the plugin's offline render, and the server
# must report no xrun while it records. Then the General MIDI preset,
# chosen through jalv's console as a musician would (`preset URI`): the
# strikes, now its piano, must sound as the offline render under that
# preset. Skipped (77) when jackd, jalv, the JACK tools or sox are
# missing.
#
#   jack_smoke_test.sh BUNDLE_DIR JACK_SMOKE_CHECK
set -uo pipefail
bundle=$1
check_program=$2
source "$(dirname "$0")/../support/check.sh"

for tool in jackd jack_wait jack_lsp jack_connect jack_midiseq jack_rec jalv sox; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing (scripts/setup installs jackd2, jalv and sox)"
    exit 77
  fi
done

source "$(dirname "$0")/../support/jack_server.sh"
jack_private_shm "$0" "$@"

rate=48000
key=69  # the kick's recording an octave above its own pitch (57)
work=$(mktemp -d)
pids=()
cleanup() {
  exec 3>&-
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

check "the JACK server starts on the dummy driver" jack_dummy_start "$rate" "$work/jackd.log"
pids+=("$JACK_SERVER_PID")

# jalv reads commands on standard input and quits at its end: a pipe whose
# writing end this script holds open keeps it running. Its answers are
# line-buffered, so that the log shows each as it comes.
mkfifo "$work/jalv.in"
LV2_PATH="$(dirname "$bundle")" stdbuf -oL jalv -x -n orvaly urn:orvaly:instrument \
  <"$work/jalv.in" >"$work/jalv.log" 2>&1 &
pids+=($!)
exec 3>"$work/jalv.in"
for _ in $(seq 100); do
  jack_lsp 2>/dev/null | grep -qx "orvaly:events" && break
  sleep 0.1
done
check "jalv hosts the plugin" jack_lsp orvaly:events orvaly:out_left orvaly:out_right

# One strike of half a second every second.
jack_midiseq strikes "$rate" 0 "$key" $((rate / 2)) >"$work/midiseq.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  jack_lsp 2>/dev/null | grep -qx "strikes:out" && break
  sleep 0.1
done
check "jack_midiseq plays into the plugin" jack_connect strikes:out orvaly:events

# Three seconds of the plugin's output, its left channel in NAME.f32.
# An xrun says a client missed its cycle. On a machine busy with other
# builds that can happen to any client, so a recording with one is taken
# again, up to three times; the plugin's own run never waits.
record() {
  local name=$1 attempt xruns xruns_before
  for attempt in 1 2 3; do
    xruns_before=$(grep -c XRun "$work/jackd.log")
    check "jack_rec records three seconds ($name)" \
      jack_rec -f "$work/$name.wav" -d 3 -b 32 orvaly:out_left orvaly:out_right
    xruns=$(($(grep -c XRun "$work/jackd.log") - xruns_before))
    [ "$xruns" -eq 0 ] && break
    echo "note: $xruns xrun(s) in recording $attempt"
  done
  check "no xrun while recording $name ($xruns, attempt $attempt)" [ "$xruns" -eq 0 ]
  sox "$work/$name.wav" -t f32 -c 1 "$work/$name.f32" remix 1
}

record song
check "the strikes sound at the plugin's pitch and level" \
  "$check_program" "$work/song.f32" "$rate" 0 "$key"

# jalv prints the controls once it has restored a preset: then the General
# MIDI set-up plays.
gm_preset=urn:orvaly:preset:gm
echo "presets" >&3
echo "preset $gm_preset" >&3
for _ in $(seq 100); do
  [ "$(grep -c '^\(> \)\?volume = ' "$work/jalv.log")" -ge 2 ] && break
  sleep 0.1
done
check "jalv lists the General MIDI preset" grep -q "^\(> \)\?$gm_preset (General MIDI)" "$work/jalv.log"
check "jalv restores the General MIDI preset" \
  [ "$(grep -c '^\(> \)\?volume = ' "$work/jalv.log")" -ge 2 ]
record gm
check "the strikes sound as the General MIDI preset's piano" \
  "$check_program" "$work/gm.f32" "$rate" 0 "$key" "$gm_preset"

if [ "$failures" -ne 0 ]; then
  echo "--- jackd"; cat "$work/jackd.log"
  echo "--- jalv"; grep -v "manifest.ttl" "$work/jalv.log" | tail -20
fi
[ "$failures" -eq 0 ]
