#!/usr/bin/env bash
# orvaly-midi as a user runs it: help and exit codes, the round trip through
# files, malformed MIDI files named with their byte offset, info, and
# orvaly-render playing a MIDI file.
#   midi_cli_test.sh <orvaly-midi> <orvaly-render> <write_piano_piece> <example MIDI file>
support_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../support" && pwd)
set -uo pipefail

midi=$1
render=$2
write_piano_piece=$3
example=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# shellcheck source=../../support/check.sh
source "$support_dir/check.sh"

# Runs orvaly-midi; keeps its exit code in $status, its output in out and err.
run() {
  "$midi" "$@" >out 2>err
  status=$?
}

# --- Help, version, usage errors
run --help
check "--help exits 0" [ "$status" = 0 ]
check "--help names the three commands" grep -q '^  info ' out
check "--help lists the exit codes" grep -q '^  3  the input cannot be read or is malformed' out
for command in import export info; do
  run "$command" --help
  check "$command --help exits 0 with its usage" [ "$status" = 0 ]
  check "$command --help starts with its usage" sh -c "head -1 out | grep -q '^Usage: orvaly-midi $command '"
done
run import --help
check "import --help gives the default mapping" grep -q 'channel 10 goes to the drum roles' out
run --version
check "--version prints the program and its version" grep -qx 'orvaly-midi [0-9.]*' out

# Text that does not reach standard output is a failure, as a full disk,
# a closed stream or a reader that went away make it.
"$render" --dump-song builtin.song
"$midi" export -o info.mid 2>/dev/null
for arguments in "--help" "--version" "info info.mid"; do
  failed_writes=(">&-" "| (exec 0<&-; sleep 0.5)")
  [ -w /dev/full ] && failed_writes+=(">/dev/full")
  for failed_write in "${failed_writes[@]}"; do
    # shellcheck disable=SC2086
    eval "{ sleep 0.3; \"\$midi\" $arguments 2>err; echo \$? >status; } $failed_write"
    check "$arguments $failed_write is a write failure (exit 1, got $(cat status))" [ "$(cat status)" = 1 ]
    check "$arguments $failed_write says so: $(cat err)" grep -qx "orvaly-midi: cannot write standard output: .*" err
  done
done

for arguments in "" "convert x.mid" "import x.mid" "export" "info" "import x.mid -o y --map ch10=tuba" \
                 "import x.mid -o y --transpose lead=x" "import x.mid -o y --map-drum 51=lead" \
                 "export -o y --bogus"; do
  # shellcheck disable=SC2086
  run $arguments
  check "'$arguments' is a usage error (exit 2, got $status)" [ "$status" = 2 ]
  check "'$arguments' says what is wrong and points to --help" \
    [ "$(wc -l <err)" = 2 -a "$(tail -1 err)" = "Try 'orvaly-midi --help' for more information." ]
done
check "no output after usage errors" [ ! -e y ]

# --- Round trip: the built-in song out and back in, byte for byte
run export -o song.mid
check "export exits 0" [ "$status" = 0 ]
check "export says what it wrote" grep -qx 'orvaly-midi: the built-in song: 3027 notes in 11 tracks, tempo 170' err
check "export writes a MIDI file" [ "$(head -c 4 song.mid)" = MThd ]
run import song.mid -o back.song
check "import exits 0" [ "$status" = 0 ]
check "import's summary line on standard error" \
  grep -qx 'orvaly-midi: song.mid: 3027 notes: kick 196, boom 3, snare 180, hats 600, crash 7, lead 237, plucks 286, chords 865, high pad 207, sub-bass 201, saw bass 245; tempo 170' err
check "import gives back the built-in stream" cmp -s back.song builtin.song
run export builtin.song -o again.mid
check "a song file exports like the built-in song" cmp -s again.mid song.mid
"$midi" export -o - 2>/dev/null | "$midi" import - -o piped.song 2>/dev/null
check "standard output and input carry the files (\"-\" and /dev/stdin alike)" \
  sh -c "'$midi' export -o - 2>/dev/null | '$midi' info /dev/stdin | grep -q '^t2 \"kick\" ch10: 196 notes'"

# --- info
run info song.mid --map kick=none
check "info exits 0" [ "$status" = 0 ]
check "info lists a track's channel, notes, range and role" \
  grep -qx 't7 "lead" ch6: 237 notes 62..86 (D4..D6), program 81 (synth lead) -> lead (track name)' out
check "info shows an override" grep -q '^t2 "kick" ch10: .* -> nowhere (--map), 196 notes nowhere$' out
check "info ends with the import's summary" grep -q '^import: 2831 notes: .*; 196 notes go nowhere (t2 ch10 196: bass drum 1 ×196)' out

# --- Malformed MIDI files: exit 3, the file and the byte offset named, no output
header='MThd\0\0\0\6\0\1\0\1\0\140'
printf 'RIFF\0\0\0\0' >riff.mid
printf 'MThd\0\0\0\6\0\2\0\1\0\140MTrk\0\0\0\0' >format2.mid
printf 'MThd\0\0\0\6\0\1\0\1\347\50MTrk\0\0\0\0' >smpte.mid
printf 'MThd\0\0\0\6\0\1\377\377\0\140MTrk\0\0\0\0' >tracks.mid
printf "${header}MTrk\377\377\377\360\0\220\74\100" >chunk.mid
printf "${header}MTrk\0\0\0\10\201\200\200\200\0\220\74\1" >number.mid
printf "${header}MTrk\0\0\0\3\0\74\100" >running.mid
expect_input_error() {
  local file=$1 message=$2
  run import "$file" -o never.song
  check "$file is an input error (exit 3, got $status)" [ "$status" = 3 ]
  check "$file says: $message" grep -qxF "orvaly-midi: $file: $message" err
  check "$file creates no output" [ ! -e never.song ]
}
expect_input_error riff.mid 'not a MIDI file: it does not start with "MThd" (at byte 0)'
expect_input_error format2.mid 'format 2 (independent patterns) is not supported; save the song as format 0 or 1 (at byte 8)'
expect_input_error smpte.mid "the file counts time in SMPTE frames (25 per second, 40 ticks each); save it with ticks per quarter note (at byte 12)"
expect_input_error tracks.mid "the header announces 65535 tracks, more than the file's 22 bytes can hold (at byte 10)"
expect_input_error chunk.mid "chunk length 4294967280 runs past the end: 4 bytes follow (at byte 18)"
expect_input_error number.mid "the event's delta time is a variable-length number longer than four bytes (at byte 22)"
expect_input_error running.mid "running status (data byte 0x3C) before any status byte (at byte 23)"
# A file of another kind is named for what it is, in the words orvaly-render
# and the page use too
printf 'C4 E4 G4\n' >notes.txt
expect_input_error notes.txt "a text file, not a MIDI file"
expect_input_error builtin.song "a song stream, not a MIDI file; orvaly-midi export makes a MIDI file of it"
run export song.mid -o never.mid
check "export of a MIDI file is an input error (exit 3, got $status)" [ "$status" = 3 ]
check "that names it: $(cat err)" \
  grep -qxF "orvaly-midi: song.mid: a MIDI file, not a song stream; orvaly-midi import makes a song stream of it" err
run import missing.mid -o never.song
check "a missing file is an input error" [ "$status" = 3 ]
run import song.mid -o never.song --map t20=lead
check "--map of a track the file does not have is a usage error" [ "$status" = 2 ]
check "... that says so" grep -qx 'orvaly-midi: --map t20: the file has 12 tracks' err
printf '\1\0\0\0\252\0\0\0\5\0\0\0' >bad.song
run export bad.song -o never.mid
check "a malformed song stream is an input error" [ "$status" = 3 ]
check "... named with its offset" grep -q 'bad.song: not a song stream: event count 5 does not fit the bytes that remain (at byte 8)' err

# --- The output may not replace the input, whatever name it goes by
cp song.mid own.mid
cp builtin.song own.song
ln own.mid own_hard.song
ln -s own.song own_link.mid
for arguments in "import own.mid -o own.mid" "import own.mid -o ./own.mid" "import own.mid -o own_hard.song" \
                 "export own.song -o own.song" "export own.song -o own_link.mid"; do
  # shellcheck disable=SC2086
  run $arguments
  check "'$arguments' is a usage error (exit 2, got $status)" [ "$status" = 2 ]
  check "'$arguments' says so: $(head -1 err)" grep -q "^orvaly-midi: -o .* is the input file own\.[a-z]*; the .* would replace it" err
done
check "the inputs are untouched" cmp -s own.mid song.mid
check "... both of them" cmp -s own.song builtin.song

# --- Output failures: exit 1, nothing left behind
run export -o /dev/full
check "a full disk is an output error (exit 1, got $status)" [ "$status" = 1 ]
run export -o no/such/dir/song.mid
check "a missing directory is an output error" [ "$status" = 1 ]
# A write that fails half-way (past a file-size limit of 10 KiB, the MIDI
# file being 25 KB) leaves an older file of the name as it was, alone.
mkdir limited
echo "older" >limited/song.mid
(ulimit -f 10 && exec "$midi" export -o limited/song.mid >out 2>err)
status=$?
check "past the file-size limit export is an output error (exit 1, got $status)" [ "$status" = 1 ]
check "it says why: $(cat err)" grep -qx "orvaly-midi: cannot write limited/song.mid: File too large" err
check "the older file is left as it was, with nothing beside it ($(ls limited | tr '\n' ' '))" \
  [ "$(cat limited/song.mid)" = older -a "$(ls limited)" = song.mid ]

# --- orvaly-render plays a MIDI file: the piano piece in two hands
"$write_piano_piece" piano.mid
"$render" --song piano.mid -o piano.wav >out 2>err
status=$?
check "orvaly-render --song piano.mid exits 0" [ "$status" = 0 ]
check "with the import's summary line on standard error" \
  grep -qx 'orvaly-render: piano.mid: 57 notes: piano 57; 384 ticks per quarter note; tempo 100; notes at their times on ticks of tempo 200 (137 frames), within 1.6 ms' err
# The last note-off, 20 of 384 ticks before the end of bar 4, sounds at
# 9.569 s: frame 421 982, tick 3080 of 137 frames (tempo 200); then the
# tail of 1025 ticks.
check "the WAV lasts the piece and its tail" \
  [ "$(soxi -s piano.wav)" = "$(( (3080 + 1025) * 137 ))" ]
"$render" --song piano.mid --quiet -o quiet.wav >out 2>err
check "--quiet keeps the summary to itself" [ ! -s err ]
"$render" --song chunk.mid -o never.wav >out 2>err
status=$?
check "a malformed MIDI file is orvaly-render's input error too (exit 3, got $status)" [ "$status" = 3 ]
check "... with the offset" grep -qF 'chunk.mid: not a MIDI file orvaly can play: chunk length 4294967280' err

# A RIFF MIDI file and a MIDI file over 4 MiB are named as what they are
printf 'RIFF\36\0\0\0RMIDdata\26\0\0\0MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\0' >wrapped.rmi
"$render" --song wrapped.rmi -o never.wav >out 2>err
status=$?
check "a RIFF MIDI file is an input error (exit 3, got $status)" [ "$status" = 3 ]
check "... named as one, with where its MIDI file starts: $(cat err)" \
  grep -qF 'wrapped.rmi: not a MIDI file orvaly can play: a RIFF MIDI file (RMID), not a Standard MIDI File: save it as a .mid file, or keep only the Standard MIDI File in its "data" chunk, which starts at byte 20 (at byte 0)' err
{ printf 'MThd\0\0\0\6\0\0\0\1\0\140'; head -c 4194304 /dev/zero; } >big.mid
"$render" --song big.mid -o never.wav >out 2>err
check "a MIDI file over 4 MiB is not called a song stream: $(cat err)" \
  grep -qF 'bytes a MIDI file may have' err
run import big.mid -o never.song
check "... by orvaly-midi either (exit 3)" [ "$status" = 3 ]

# --- The example plays with every part placed, nothing going nowhere: on
# the General MIDI set-up by default, on the song's when asked
"$render" --song "$example" -o example.wav >out 2>err
status=$?
check "orvaly-render plays the example (exit $status)" [ "$status" = 0 ]
check "the example's summary names all of its parts" \
  grep -q ': 209 notes: kick 16, snare 16, hats 64, cymbals 2, bass 64, strings 24, lead 19, pad 4; ' err
"$render" --song "$example" --setup song -o example-song.wav >out 2>err
check "... and on the song's set-up with --setup song" \
  grep -q ': 209 notes: kick 16, snare 16, hats 64, crash 2, lead 19, chords 24, high pad 4, saw bass 64; ' err
run info "$example"
check "info names the set-up a foreign file plays on" grep -qx 'set-up: gm' out
check "... and each part's track in it" grep -q '^t3 "Bass" ch2: .* -> bass (track name)$' out
run info "$example" --setup song --map Bass=subbass
check "info --setup song routes by the song's roles" \
  grep -q '^t3 "Bass" ch2: .* -> sub-bass (--map)$' out
run import "$example" -o example.song
check "import of a foreign file says which set-up plays the stream" \
  grep -qx 'orvaly-midi: its tracks are those of the set-up gm: play it with orvaly-render --setup gm' err
"$render" --song example.song --setup gm --to 1 -o example-stream.wav >out 2>err
check "... and orvaly-render plays it so (exit $?)" [ -s example-stream.wav ]
check "the example's WAV is stereo at 44100 Hz" [ "$(soxi -c example.wav) $(soxi -r example.wav)" = "2 44100" ]

[ "$failures" -eq 0 ]
