#!/usr/bin/env bash
# orvaly-render's file kinds and rates, read back by other decoders than
# the one that wrote them: FLAC decodes to exactly the WAV file's samples
# (16- and 24-bit); Ogg Vorbis, Opus and MP3 come back with the right
# length, rate and level; a 48 kHz file holds the music at its pitch.
#   render_formats_test.sh <orvaly-render>
support_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../support" && pwd)
set -uo pipefail

render=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# shellcheck source=../../support/check.sh
source "$support_dir/check.sh"

# Twelve seconds of the built-in song from 0:20, where every part plays.
range=(--from 20 --to 32 --quiet)

# A sox statistic of a file ("RMS     amplitude") as a number.
statistic() {
  sox "$1" -n stat 2>&1 | awk -v name="$2" 'index($0, name) == 1 { print $NF }'
}
# Whether two levels are within 0.5 dB of each other.
same_level() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (a <= 0 || b <= 0) exit 1
                                   d = 20 * log(a / b) / log(10); exit !(d > -0.5 && d < 0.5) }'
}
# Whether a duration in seconds is within `tolerance` of 12.
lasts_12_seconds() {
  awk -v s="$1" -v t="$2" 'BEGIN { exit !(s != "" && s >= 12 - t && s <= 12 + t) }'
}
# Whether two sox rough frequencies (counted from zero crossings, so only
# to a percent or two) are within 2 %; a wrong rate is 8.8 % off.
same_pitch() {
  awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > 0 && b > 0 && a / b > 0.98 && a / b < 1.02) }'
}

# --- Lossless: the FLAC file's samples are the WAV file's, bit for bit
for samples in s16 s24; do
  "$render" "${range[@]}" --format "$samples" -o "$samples.wav"
  "$render" "${range[@]}" --format "$samples" -o "$samples.flac"
  bits=${samples#s}
  check "$samples: the FLAC file is a $bits-bit FLAC file" \
    [ "$(soxi -t "$samples.flac")/$(soxi -b "$samples.flac")/$(soxi -r "$samples.flac")" = "flac/$bits/44100" ]
  sox "$samples.wav" -t raw wav.raw
  sox "$samples.flac" -t raw -e signed -b "$bits" flac.raw
  check "$samples: decoded, it holds exactly the WAV file's samples" cmp -s wav.raw flac.raw
done
reference_rms=$(statistic s16.wav "RMS     amplitude")

# --- Lossy: the right length, rate and level through another decoder
"$render" "${range[@]}" -o song.ogg
"$render" "${range[@]}" -o song.mp3
"$render" "${range[@]}" -o song.opus
opusdec --quiet song.opus opus.wav 2>/dev/null
declare -A decoded=([song.ogg]=song.ogg [song.mp3]=song.mp3 [song.opus]=opus.wav)
declare -A rate=([song.ogg]=44100 [song.mp3]=44100 [song.opus]=48000)
# MP3 frames round the end up; sox's MP3 decoder keeps the encoder's padding.
declare -A tolerance=([song.ogg]=0.001 [song.mp3]=0.06 [song.opus]=0.001)
for file in song.ogg song.mp3 song.opus; do
  check "$file: $(file -b "$file" | cut -c1-40)" [ -s "$file" ]
  check "$file is ${rate[$file]} Hz stereo" \
    [ "$(soxi -r "${decoded[$file]}")/$(soxi -c "${decoded[$file]}")" = "${rate[$file]}/2" ]
  seconds=$(soxi -D "${decoded[$file]}")
  check "$file lasts 12 s (decoded: $seconds s)" lasts_12_seconds "$seconds" "${tolerance[$file]}"
  rms=$(statistic "${decoded[$file]}" "RMS     amplitude")
  check "$file has the WAV file's level (RMS $rms against $reference_rms)" \
    same_level "$rms" "$reference_rms"
done

# --- Another rate: 48 kHz holds the same music at the same pitch. sox's
# best converter makes a reference from the 44.1 kHz file; what differs
# from it is far below the music (a file 48 kHz by its header but not its
# samples would be off in pitch by 9 %, and differ by as much as it holds).
"$render" "${range[@]}" --rate 48000 -o 48k.wav
check "--rate 48000 gives a 48 kHz file of the same length" \
  [ "$(soxi -r 48k.wav)/$(soxi -s 48k.wav)" = "48000/576000" ]
sox s16.wav -r 48000 reference.wav rate -v
sox -m -v 1 48k.wav -v -1 reference.wav difference.wav
difference_rms=$(statistic difference.wav "RMS     amplitude")
check "it differs from the reference by under -40 dB of the music (RMS $difference_rms)" \
  awk -v d="$difference_rms" -v r="$reference_rms" 'BEGIN { exit !(d != "" && r > 0 && d < r / 100) }'
check "its lead keeps its pitch: sox finds the same rough frequency" \
  same_pitch "$(statistic 48k.wav "Rough   frequency")" "$(statistic s16.wav "Rough   frequency")"

# --- Standard output takes --type; a kind of file the name contradicts is refused
"$render" "${range[@]}" --type flac -o - >stdout.flac
check "--type flac -o - writes FLAC to standard output, the same samples" \
  bash -c 'sox stdout.flac -t raw a.raw && sox s16.flac -t raw b.raw && [ -s a.raw ] && cmp -s a.raw b.raw'

[ "$failures" -eq 0 ]
