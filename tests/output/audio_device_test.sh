#!/usr/bin/env bash
# The sound device for real: PortAudio through ALSA's pulse plugin into a
# private PulseAudio server's null sink.
#   1. With no server there is no device: the probe and the program say so
#      on standard error in one line of their own, nothing from the sound
#      libraries (unless ORVALY_AUDIO_DEBUG asks for it), and exit non-zero
#      at once, before rendering; the program prints its banner first.
#   2. With the server, a known signal played through AudioOutput comes back
#      from the sink's monitor sample for sample.
#   3. A server that goes away or stops answering while the program waits
#      out its 165 s is reported within seconds, in one line that says where
#      in the song playback stopped, with a non-zero exit (Linux build); a
#      sound library that ends the program while the device opens is
#      reported in one line too.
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
  # Under Wine, the host side of Wine's sound driver reports the refused
  # connection itself, outside anything the Windows program can redirect;
  # only those lines are set aside there.
  local ours=$work/err
  if [ -n "${ORVALY_RUN:-}" ]; then
    grep -v -e '^ALSA lib ' -e '^[[:space:]]*$' "$work/err" >"$work/err.ours" || true
    ours=$work/err.ours
  fi
  [ "$(wc -l <"$ours")" = 1 ] || { cat "$work/err" >&2; fail "$name printed more than its one line"; }
  echo "$name without a device: exit $status, $(grep '^orvaly:' "$work/err")"
}

expect_no_device "the probe" "${run[@]}" "$probe" play
expect_no_device "orvaly" "${run[@]}" "$program"
[ "$(tr -d '\r' <"$work/out")" = $'Orvaly software synthesizer\n  by dravel / QRB\n\nNow playing: Sorimel' ] ||
  fail "orvaly without a device did not print its banner alone on standard output"
if [ ${#run[@]} -eq 0 ]; then
  # The libraries' own lines are there for whoever asks.
  (cd "$work" && ORVALY_AUDIO_DEBUG=1 timeout 60 "$program" >/dev/null 2>"$work/err") || true
  [ "$(grep -vc '^orvaly:' "$work/err")" -gt 0 ] || fail "ORVALY_AUDIO_DEBUG=1 did not show the sound libraries' lines"
  echo "with ORVALY_AUDIO_DEBUG=1: $(grep -vc '^orvaly:' "$work/err") lines from the sound libraries"
  # A broken configuration makes ALSA assert while PortAudio lists the
  # devices: the library ends the program, and one line of ours says so.
  status=0
  (cd "$work" && ALSA_CONFIG_PATH=/nonexistent timeout 60 "$program" >/dev/null 2>"$work/err") || status=$?
  echo "orvaly with a broken sound configuration: exit $status: $(cat "$work/err")"
  [ "$status" = 1 ] || fail "orvaly with a broken sound configuration exited with $status, not 1"
  [ "$(wc -l <"$work/err")" = 1 ] && grep -q '^orvaly: the sound library ended the program .* while opening the sound device' "$work/err" ||
    { cat "$work/err" >&2; fail "orvaly did not say in one line that the sound library ended it"; }
fi

# A loaded machine may lose a block between the sound server and its
# recorder (under Wine above all) while the player reports no underrun: a
# recording that misses the signal is made again, up to three times. Wrong
# samples fail every attempt.
played=
for attempt in 1 2 3; do
  null_sink_start
  null_sink_record "$work/recording.f32"
  (cd "$work" && "${run[@]}" "$probe" play) 2>"$work/err" || { cat "$work/err" >&2; fail "playing through the null sink"; }
  sleep 0.3
  null_sink_stop
  if (cd "$work" && "${run[@]}" "$probe" check recording.f32); then
    played=$attempt
    break
  fi
  echo "attempt $attempt: the recording does not hold the signal"
done
[ -n "$played" ] || fail "the recording does not hold the signal, in three attempts"
echo "the signal came back from the null sink (attempt $played)"

if [ ${#run[@]} -eq 0 ]; then
  # A server that goes away, and one that stops answering (frozen, as by
  # SIGSTOP): the stream stays open and active then, only its position
  # stands still. Either is reported once, in one line, within seconds.
  for failure in killed stopped; do
    null_sink_start
    (cd "$work" && exec "$program" >"$work/out" 2>"$work/err") &
    player=$!
    for _ in $(seq 600); do
      grep -q "Done rendering" "$work/out" 2>/dev/null && break
      kill -0 "$player" 2>/dev/null || break
      sleep 0.1
    done
    if ! grep -q "Done rendering" "$work/out"; then
      status=0
      kill -0 "$player" 2>/dev/null && kill "$player"
      wait "$player" || status=$?
      cat "$work/out" "$work/err" >&2
      fail "orvaly did not render while playing (exit $status, $failure round)"
    fi
    sleep 1
    lost_at=$(date +%s%3N)
    case $failure in
      killed) null_sink_stop ;;
      stopped) kill -STOP "$NULL_SINK_SERVER_PID" ;;
    esac
    status=0
    wait "$player" || status=$?
    reported_ms=$(($(date +%s%3N) - lost_at))
    null_sink_stop
    echo "orvaly with its sound server $failure: exit $status after $reported_ms ms: $(cat "$work/err")"
    [ "$status" -ne 0 ] || fail "orvaly exited 0 although its sound server was $failure"
    [ "$reported_ms" -lt 10000 ] || fail "orvaly took $reported_ms ms to notice that its sound server was $failure"
    [ "$(wc -l <"$work/err")" = 1 ] || { cat "$work/err" >&2; fail "orvaly did not report the $failure server in one line of its own"; }
    grep -qE '^orvaly: the sound device stopped playing at [0-9]+:[0-5][0-9]\.[0-9] of the song: ' "$work/err" ||
      { cat "$work/err" >&2; fail "orvaly's report does not say where playback stopped"; }
  done
fi
