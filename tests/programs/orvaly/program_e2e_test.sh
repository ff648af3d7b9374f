#!/usr/bin/env bash
# The real program, end to end, in both output modes, their waits
# overlapping (each run takes 165 s by design: the program waits that long
# after rendering began).
#   orvaly -wav   writes a WAV file that sox reads, complete and with true
#                 sizes by the time the closing line appears, and, for the
#                 built-in song, byte for byte the file whose SHA-256 is
#                 committed (tests/golden/song_wav.sha256);
#   orvaly        plays through a private PulseAudio null sink.
# Both print the banner and the closing line as they happen, even into a
# pipe, wait out the 165 s, and exit 0.
#
#   program_e2e_test.sh <orvaly> <audio_device_probe> <song.bin> <song_wav.sha256>
#
# ORVALY_RUN, if set, is the command that runs the programs: the Windows
# build's under Wine, whose ALSA driver reaches the same null sink, and whose
# WAV file must be the very file the Linux build writes.
support_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../support" && pwd)
set -uo pipefail

program=$1
probe=$2
song_stream=$3
golden_wav_digest=$4
read -r -a run <<<"${ORVALY_RUN:-}"
work=$(mktemp -d)
# shellcheck source=../../support/null_sink_server.sh
source "$support_dir/null_sink_server.sh"
trap 'null_sink_stop; rm -rf "$work"' EXIT

readonly banner=$'Orvaly software synthesizer\n  by dravel / QRB\n\nNow playing: Sorimel'
readonly closing='> Done rendering, going to sleep.'
# Each tick adds a block of 162 frames, 648 bytes in the file. The full
# built-in song (a stream of 27,295 bytes) renders 42,089 ticks.
readonly block_bytes=648
if [ "$(stat -c %s "$song_stream")" = 27295 ]; then
  readonly expected_data_bytes=$((42089 * block_bytes))
else
  readonly expected_data_bytes=
fi
readonly wait_seconds=165

now_ms() { date +%s%3N; }

# Runs the program with its standard output through a pipe, stamping each
# line as it arrives; at the closing line runs the given check, then waits
# for the exit. Writes <name>.lines, <name>.err, <name>.status, <name>.ms.
run_program() {
  local name=$1 at_closing=$2
  shift 2
  local start
  start=$(now_ms)
  {
    "$@" 2>"$work/$name.err" &
    echo $! >"$work/$name.pid"
    wait $!
    echo $? >"$work/$name.status"
  } | while IFS= read -r line; do
    # A Windows console program ends its lines with CR LF.
    [ ${#run[@]} -gt 0 ] && line=${line%$'\r'}
    printf '%s\t%s\n' $(($(now_ms) - start)) "$line" >>"$work/$name.lines"
    if [ "$line" = "$closing" ]; then
      "$at_closing" "$(cat "$work/$name.pid")" >"$work/$name.at-closing" 2>&1
    fi
  done
  echo $(($(now_ms) - start)) >"$work/$name.ms"
}

# At the closing line the file must already be final: true sizes, readable.
wav_at_closing() {
  local wav=$work/wav/orvaly_output.wav
  echo "size $(stat -c %s "$wav")"
  echo "samples $(sox --i -s "$wav")"
  echo "header $(od -A n -t u4 -j 4 -N 4 "$wav" | tr -d ' ') $(od -A n -t u4 -j 40 -N 4 "$wav" | tr -d ' ')"
}

# While the program waits: its memory, with the 600 s buffer only partly
# touched, and its stream into the null sink.
device_at_closing() {
  echo "rss_kb $(awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null)"
  echo "sink_inputs $(pactl list short sink-inputs | wc -l)"
}

# shellcheck source=../../support/check.sh
source "$support_dir/check.sh"

expect_run() {
  local name=$1
  local status ms closing_ms
  status=$(cat "$work/$name.status" 2>/dev/null || echo none)
  ms=$(cat "$work/$name.ms")
  check "$name exits 0 (got $status)" [ "$status" = 0 ]
  check "$name prints the banner and the closing line" \
    [ "$(cut -f2- "$work/$name.lines")" = "$banner"$'\n'"$closing" ]
  closing_ms=$(awk -F'\t' -v c="$closing" '$2 == c {print $1}' "$work/$name.lines")
  check "$name's closing line arrives when rendering ends (${closing_ms:-never} ms), not after the wait" \
    [ "${closing_ms:-999999}" -lt $(((wait_seconds - 30) * 1000)) ]
  check "$name waits until $wait_seconds s after rendering began (ran $ms ms)" \
    [ "$ms" -ge $((wait_seconds * 1000)) -a "$ms" -lt $(((wait_seconds + 60) * 1000)) ]
  check "$name reports nothing on standard error" [ -z "$(grep '^orvaly:' "$work/$name.err")" ]
}

mkdir -p "$work/wav" "$work/device"
null_sink_environment "$work/device"
null_sink_start || exit 1
null_sink_record "$work/device/recording.f32" || exit 1

# The device run renders first, alone, so that nothing else slows it in its
# race ahead of playback; the WAV run starts when that rendering is done,
# and the two wait out their 165 s side by side.
(cd "$work/device" && run_program device device_at_closing "${run[@]}" "$program") &
device_runner=$!
while [ ! -e "$work/device.at-closing" ] && kill -0 "$device_runner" 2>/dev/null; do
  sleep 0.1
done
(cd "$work/wav" && run_program wav wav_at_closing "${run[@]}" "$program" -wav) &
wav_runner=$!
wait "$wav_runner" "$device_runner"
null_sink_stop

echo "== orvaly -wav"
cat "$work/wav.lines" "$work/wav.err" "$work/wav.at-closing"
expect_run wav
wav=$work/wav/orvaly_output.wav
data_bytes=$(($(stat -c %s "$wav") - 44))
check "the file holds whole blocks ($data_bytes bytes of samples)" \
  [ "$data_bytes" -gt 0 -a $((data_bytes % block_bytes)) = 0 ]
if [ -n "$expected_data_bytes" ]; then
  check "the built-in song fills $expected_data_bytes bytes" [ "$data_bytes" = "$expected_data_bytes" ]
  wav_digest=$(sha256sum "$wav" | cut -d' ' -f1)
  check "the file is the committed one (SHA-256 $wav_digest)" \
    [ "$wav_digest" = "$(cut -c1-64 "$golden_wav_digest")" ]
fi
check "at the closing line the file was final, its header giving the true sizes" \
  [ "$(cat "$work/wav.at-closing")" = "size $((44 + data_bytes))"$'\n'"samples $((data_bytes / 4))"$'\n'"header $((data_bytes + 36)) $data_bytes" ]
check "sox reads it as 16-bit stereo PCM at 44100 Hz" \
  [ "$(sox --i -c "$wav") $(sox --i -r "$wav") $(sox --i -b "$wav") $(sox --i -e "$wav")" = "2 44100 16 Signed Integer PCM" ]

echo "== orvaly (device)"
cat "$work/device.lines" "$work/device.err" "$work/device.at-closing"
expect_run device
rss_kb=$(awk '/^rss_kb/ {print $2}' "$work/device.at-closing")
# The song fills 55 MB of the 212 MB buffer; untouched pages cost nothing.
check "device mode holds ${rss_kb:-?} kB, well under the 211,680,000-byte buffer" \
  [ "${rss_kb:-999999}" -lt 150000 ]
check "device mode plays into the null sink while it waits" \
  grep -qx "sink_inputs 1" "$work/device.at-closing"
# The Windows build hands the whole song to the system's mixer in one
# buffer; under Wine that mixer is a thread of Wine's, which a loaded machine
# can starve into a gap of silence. The song must still come back whole and
# in order around such gaps; natively the program feeds the device itself,
# and any gap fails.
match_options=()
[ ${#run[@]} -gt 0 ] && match_options=(--gaps-allowed)
check "the null sink's recording holds the song of the WAV file" \
  "${run[@]}" "$probe" match "${match_options[@]}" "$work/device/recording.f32" "$wav"

[ "$failures" -eq 0 ]
