#!/usr/bin/env bash
# The sound device for real: PortAudio through ALSA's pulse plugin into a
# private PulseAudio server's null sink.
#   1. With no server there is no device: the probe and the program say so
#      on standard error and exit non-zero at once, before rendering.
#   2. With the server, a known signal played through AudioOutput comes back
#      from the sink's monitor sample for sample.
# Exits 77 (skipped) only when the sound packages are not installed.
#
# ORVALY_RUN, if set, is the command that runs the programs: the Windows
# build's under Wine, whose ALSA driver then reaches the same server.
set -euo pipefail

probe=$1
program=$2
support_dir=$(cd "$(dirname "$0")/../support" && pwd)
read -r -a run <<<"${ORVALY_RUN:-}"

missing=()
command -v pulseaudio >/dev/null || missing+=(pulseaudio)
command -v parec >/dev/null || missing+=(pulseaudio-utils)
if [ ${#run[@]} -gt 0 ]; then
  # Wine runs the 32-bit Windows programs with 32-bit ALSA.
  [ -e /usr/lib/i386-linux-gnu/alsa-lib/libasound_module_pcm_pulse.so ] || missing+=(libasound2-plugins:i386)
else
  compgen -G "/usr/lib/*/alsa-lib/libasound_module_pcm_pulse.so" >/dev/null || missing+=(libasound2-plugins)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "skipped: not installed: ${missing[*]} (scripts/setup installs them)"
  exit 77
fi

work=$(mktemp -d)
# shellcheck source=../support/null_sink_server.sh
source "$support_dir/null_sink_server.sh"
trap 'null_sink_stop; rm -rf "$work"' EXIT
null_sink_environment "$work"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

expect_no_device() {
  local name=$1
  shift
  local status=0
  (cd "$work" && timeout 60 "$@" >"$work/out" 2>"$work/err") || status=$?
  [ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "$name without a device exited with $status"
  grep -q '^orvaly: .*sound output device.*"orvaly -wav" writes the song to orvaly_output.wav' "$work/err" ||
    { cat "$work/err" >&2; fail "$name without a device gave no clear message"; }
  ! grep -q "Done rendering" "$work/out" || fail "$name rendered without a device"
  echo "$name without a device: exit $status, $(grep '^orvaly:' "$work/err")"
}

expect_no_device "the probe" "${run[@]}" "$probe" play
expect_no_device "orvaly" "${run[@]}" "$program"

null_sink_start
null_sink_record "$work/recording.f32"
(cd "$work" && "${run[@]}" "$probe" play) 2>"$work/err" || { cat "$work/err" >&2; fail "playing through the null sink"; }
sleep 0.3
null_sink_stop
(cd "$work" && "${run[@]}" "$probe" check recording.f32) || fail "the recording does not hold the signal"
echo "the signal came back from the null sink"
