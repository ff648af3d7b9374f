#!/usr/bin/env bash
# orvaly-render as a user runs it: exit codes, messages, the files it writes
# (read back with sox), standard output, the dumps and the progress display.
#   render_cli_test.sh <orvaly-render> <committed song stream>
support_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../support" && pwd)
set -uo pipefail

render=$1
song_stream=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# shellcheck source=../../support/check.sh
source "$support_dir/check.sh"

# Runs the program; keeps its exit code in $status and its standard error in err.
run() {
  "$render" "$@" >out 2>err
  status=$?
}

# --- Help, version, usage errors
run --help
check "--help exits 0 and lists the exit codes" [ "$status" = 0 ]
check "--help names every exit code" grep -q '^  3  a song, --list, --recordings or --setup file' out
run --version
check "--version prints the program and its version" grep -qx 'orvaly-render [0-9.]*' out
failed_writes=("--help >&-" "--version >&-")
[ -w /dev/full ] && failed_writes+=("--help >/dev/full" "--version >/dev/full")
for failed_write in "${failed_writes[@]}"; do
  eval "\"\$render\" $failed_write 2>err"
  status=$?
  check "$failed_write is a write failure (exit 1, got $status)" [ "$status" = 1 ]
  check "$failed_write says so: $(cat err)" grep -qx "orvaly-render: cannot write standard output: .*" err
done
run --to 0
check "--to 0 names both ends of the empty range: $(head -1 err)" \
  grep -qx "orvaly-render: --from 0 (the song's start) is not before --to 0" err

for arguments in "--bogus" "--format s32" "--from abc" "--from 3:00" "--to 2:35" "--from 20 --to 10" \
                 "--dump-song s.bin --song x.bin" "-"; do
  # shellcheck disable=SC2086
  run $arguments
  check "'$arguments' is a usage error (exit 2, got $status)" [ "$status" = 2 ]
  check "'$arguments' says what is wrong and points to --help" \
    [ "$(wc -l <err)" = 2 -a "$(tail -1 err)" = "Try 'orvaly-render --help' for more information." ]
done
run --to 1 -o song.aiff
check "-o song.aiff is refused before rendering, not written as WAV (exit 2, got $status)" \
  [ "$status" = 2 -a ! -e song.aiff ]
check "it says so: $(head -1 err)" \
  grep -qx "orvaly-render: -o song.aiff: orvaly-render writes .wav, .flac, .ogg, .opus and .mp3 files, not .aiff; name the file with one of them" err
check "no output file after usage errors" [ ! -e orvaly_output.wav ]

# --- Malformed input files: exit 3, the file and the byte offset named
printf '' >empty.bin
printf '\x0b\x00\x00\x00\xaa\x00' >short.bin
printf '\xff\xff\xff\xff\xaa\x00\x00\x00' >negative_tracks.bin
printf '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' >tempo0.bin
printf '\x01\x00\x00\x00\xab\x6b\x00\x00\x00\x00\x00\x00' >tempo27563.bin
printf '\x01\x00\x00\x00\xaa\x00\x00\x00\x09\x00\x00\x00\x00\x00\x00\x39' >long_count.bin
head -c 65535 /dev/zero >short_recordings.bin
head -c 70000 /dev/zero >long_recordings.bin
expect_input_error() {
  local message=$1
  shift
  run "$@" -o never.wav
  check "$* is an input error (exit 3, got $status)" [ "$status" = 3 ]
  check "$* says: $message" grep -qF "orvaly-render: $message" err
  check "$* creates no output" [ ! -e never.wav ]
}
expect_input_error "empty.bin: not a song stream: stream ends inside the track count (at byte 0)" --song empty.bin
expect_input_error "short.bin: not a song stream: stream ends inside the tempo (at byte 4)" --song short.bin
expect_input_error "negative_tracks.bin: not a song stream: track count -1" --song negative_tracks.bin
expect_input_error "tempo0.bin: not a song stream: tempo 0 is outside 1..27562 beats per minute (at byte 4)" --song tempo0.bin
expect_input_error "tempo27563.bin: not a song stream: tempo 27563 is outside" --song tempo27563.bin
expect_input_error "long_count.bin: not a song stream: event count 9 does not fit the bytes that remain (at byte 8)" --song long_count.bin
expect_input_error "missing.bin: cannot open: No such file or directory" --song missing.bin
printf 'C4 E4 G4\n' >notes.txt
printf 'RIFF\44\0\0\0WAVEfmt ' >given.wav
expect_input_error "notes.txt: a text file, not a MIDI file or a song stream" --song notes.txt
expect_input_error "given.wav: a WAV file, not a MIDI file or a song stream: orvaly plays songs and writes WAV files" --song given.wav
run given.wav
check "a WAV file given as a song is named as one, not as the output it would become (exit $status)" \
  grep -qx "orvaly-render: given.wav: a WAV file, not a MIDI file or a song stream: orvaly plays songs and writes WAV files" err
expect_input_error "short_recordings.bin: not a recordings file: the file ends after 65535 bytes" --recordings short_recordings.bin
expect_input_error "long_recordings.bin: not a recordings file: the file goes on past the 65536 bytes of the four recording blocks (at byte 65536)" --recordings long_recordings.bin

# --- Songs as arguments, each to a WAV file named after it; a list of
# songs from a file or standard input; a song that fails among others
# (out and err hold each run's standard output and error)
mkdir songs listed listed_stdin mixed
printf '\0\0\0\0\252\0\0\0' >songs/quiet.song  # no track, tempo 170: 1025 ticks of silence
cp "$song_stream" sorimel.bin
run songs/quiet.song sorimel.bin --to 1
check "two songs as arguments render (exit $status): $(cat err)" [ "$status" = 0 ]
check "each to a file named after it, beside it" \
  bash -c 'sox --i songs/quiet.wav >/dev/null && sox --i sorimel.wav >/dev/null && [ ! -e orvaly_output.wav ]'
check "and says so" grep -qxE "orvaly-render: 2 songs rendered in [0-9.]+ s" err
run --song sorimel.bin --to 1 -o one_by_one.wav
check "each file is the one its song gives alone" cmp -s sorimel.wav one_by_one.wav
printf 'songs/quiet.song\n\nsorimel.bin\r\n' >list.txt
run --list list.txt --output-dir listed --to 1
check "--list FILE renders the songs it names into --output-dir (exit $status)" \
  [ "$status" = 0 -a "$(ls listed | tr '\n' ' ')" = "quiet.wav sorimel.wav " ]
"$render" --list - --output-dir listed_stdin --to 1 <list.txt 2>err
check "--list - reads them from standard input" cmp -s listed/sorimel.wav listed_stdin/sorimel.wav
run songs/quiet.song notes.txt sorimel.bin --output-dir mixed --to 1
check "a song that fails is an input error for the whole run (exit 3, got $status)" [ "$status" = 3 ]
check "it is named with its reason" \
  grep -qx "orvaly-render: notes.txt: a text file, not a MIDI file or a song stream" err
check "the others are still written" bash -c '[ -e mixed/quiet.wav ] && [ -e mixed/sorimel.wav ]'
check "the last line counts the failures" \
  [ "$(tail -1 err)" = "orvaly-render: 1 of 3 songs failed: notes.txt" ]
run songs/quiet.song sorimel.bin -o both.wav
check "two songs to one -o file is a usage error (exit 2, got $status), nothing written" \
  [ "$status" = 2 -a ! -e both.wav ]
cp sorimel.bin songs/sorimel.bin
run sorimel.bin songs/sorimel.bin --output-dir listed
check "two songs whose files would share a name are a usage error (exit 2, got $status)" [ "$status" = 2 ]
check "that names both: $(head -1 err)" \
  grep -qx "orvaly-render: sorimel.bin and songs/sorimel.bin would both be written to listed/sorimel.wav; render them into different folders" err
# --shard I/N: the parts a scheduler's tasks render are disjoint, hold every
# song, and give the bytes of the whole list rendered at once
mkdir part0 part1 part2
for shard in 0 1 2; do
  "$render" --list list.txt --output-dir "part$shard" --to 1 --shard "$shard/3" 2>err
  status=$?
  check "--shard $shard/3 renders its part (exit $status)" [ "$status" = 0 ]
done
check "part 0 holds the first song, part 1 the second, part 2 none" \
  [ "$(ls part0) / $(ls part1) / $(ls part2)" = "quiet.wav / sorimel.wav / " ]
check "and says so: $(cat err)" grep -qx "orvaly-render: --shard 2/3: no song of the 2 falls to this part" err
check "each file is the one the whole list gives" \
  bash -c 'cmp -s part0/quiet.wav listed/quiet.wav && cmp -s part1/sorimel.wav listed/sorimel.wav'
# --jobs N: songs side by side, each file the one it is alone; in a log, a
# line per file and the summary
for copy in 1 2 3; do cp "$song_stream" "songs/copy$copy.bin"; done
printf 'songs/copy%s.bin\n' 1 2 3 >>list.txt
run --list list.txt --output-dir jobs1 --to 2 --jobs 1
run --list list.txt --output-dir jobs2/made --to 2 --jobs 2
check "--jobs 2 renders the list (exit $status) into a folder it makes" \
  [ "$status" = 0 -a "$(ls jobs2/made | wc -l)" = 5 ]
check "every file is the one --jobs 1 writes" \
  bash -c 'for f in jobs1/*.wav; do cmp -s "$f" "jobs2/made/${f#jobs1/}" || exit 1; done'
check "a line per file in a log" [ "$(grep -c '^orvaly-render: jobs2/made/.*\.wav: 0:02\.000 of audio$' err)" = 5 ]
check "and the summary last: $(tail -1 err)" \
  grep -qE '^orvaly-render: 5 songs rendered in [0-9.]+ s$' <(tail -1 err)
run --list list.txt notes.txt --output-dir jobs_failing --to 2 --jobs 3
check "with --jobs a failing song still fails the run (exit $status), the others written" \
  [ "$status" = 3 -a "$(ls jobs_failing | wc -l)" = 5 ]
run --jobs 0
check "--jobs 0 is a usage error (exit $status)" [ "$status" = 2 ]
# A signal while three jobs write leaves none of their temporary files
mkdir interrupted
"$render" songs/copy1.bin songs/copy2.bin songs/copy3.bin --normalize --jobs 3 \
  --output-dir interrupted 2>/dev/null &
batch=$!
for _ in $(seq 100); do
  [ "$(find interrupted -name '*.part-*' | wc -l)" = 3 ] && break
  sleep 0.05
done
parts=$(find interrupted -name '*.part-*' | wc -l)
kill -TERM "$batch"
wait "$batch"
status=$?
check "SIGTERM ends a batch of 3 jobs writing $parts files (exit $status)" [ "$status" = 143 -a "$parts" = 3 ]
check "and removes every temporary file" [ -z "$(ls interrupted)" ]

printf '\n' >empty_list.txt
run --list empty_list.txt
check "a list that names no song is a usage error, not the built-in song (exit $status)" \
  [ "$status" = 2 -a ! -e orvaly_output.wav ]

# --- A song of a few bytes that lasts for hours is refused at once
# Tempo 1, one note-off at tick 37932: 6 h 45 min of audio, 4.3 GB of WAV.
printf '\x01\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00\x2c\x94\x39' >hours.bin
start_ms=$(date +%s%3N)
run --song hours.bin -o hours.wav
elapsed_ms=$(($(date +%s%3N) - start_ms))
check "a 16-byte song lasting 405 minutes is a usage error (exit 2, got $status)" [ "$status" = 2 ]
check "it names the length and the limit: $(head -1 err)" \
  grep -q "^orvaly-render: the song lasts 405:47.683, longer than the 60:00.000 that orvaly-render renders; raise the limit with --max-length" err
check "it is refused at once ($elapsed_ms ms) and writes nothing" [ "$elapsed_ms" -lt 5000 -a ! -e hours.wav ]
run --max-length 2:00
check "--max-length below the built-in song's length refuses it too (exit 2, got $status)" [ "$status" = 2 ]
run --max-length 2:00 --to 1 -o limited.wav
check "a range that ends within the limit renders (exit $status)" [ "$status" = 0 -a -s limited.wav ]

# --- The output may not replace an input, whatever name it goes by
cp "$song_stream" own_song.bin
ln own_song.bin own_song_link.wav
for output in own_song.bin ./own_song.bin own_song_link.wav; do
  run --song own_song.bin -o "$output"
  check "-o $output naming the --song file is a usage error (exit 2, got $status)" [ "$status" = 2 ]
  check "it says so: $(head -1 err)" grep -q "^orvaly-render: -o $output is the --song file own_song.bin" err
done
check "the song file is untouched" cmp -s own_song.bin "$song_stream"

# --- Writing: a file, standard output, float, read back by sox
run --to 2 -o s16.wav
check "a 2-second render exits 0 (got $status)" [ "$status" = 0 ]
check "nothing on standard error when it is not a terminal" [ ! -s err ]
check "sox reads the 16-bit file: 2 channels, 44100 Hz, 16-bit signed PCM, 88200 frames" \
  [ "$(sox --i -c s16.wav) $(sox --i -r s16.wav) $(sox --i -e s16.wav) $(sox --i -s s16.wav)" = "2 44100 Signed Integer PCM 88200" ]
"$render" --to 2 -o - >piped.wav 2>err
check "-o - writes the same bytes to standard output" cmp -s s16.wav piped.wav

run --to 2 --format f32 -o f32.wav
check "a float render exits 0 (got $status)" [ "$status" = 0 ]
check "sox reads the float file: 2 channels, 44100 Hz, 32-bit float, 88200 frames" \
  [ "$(sox --i -c f32.wav) $(sox --i -r f32.wav) $(sox --i -e f32.wav) $(sox --i -s f32.wav)" = "2 44100 Floating Point PCM 88200" ]
sox f32.wav -t f32 sox_samples.f32 2>sox.err
tail -c +59 f32.wav >our_samples.f32
# sox reads float files to 25 bits of precision (as sox --i reports), so it
# gives each float back to within 2^-23 of full scale, not bit for bit; the
# unit tests check the bits.
check "sox reads back the floats written, to its own precision" \
  awk 'NR == FNR { ours[FNR] = $1; next }
       { d = $1 - ours[FNR]; if (d < 0) d = -d; if (d > 1.2e-7) bad++ }
       END { exit (FNR != 176400 || bad > 0) }' \
    <(od -An -v -f -w4 our_samples.f32) <(od -An -v -f -w4 sox_samples.f32)
check "sox finds nothing to warn about in the float file" [ ! -s sox.err ]

run --from 1 --to 1.5 -o cut.wav
check "sox reads a range of 0.5 s as 22050 frames" [ "$(sox --i -s cut.wav)" = 22050 ]
tail -c +$((44 + 44100 * 4 + 1)) s16.wav | head -c $((22050 * 4)) >cut_of_whole
tail -c +45 cut.wav >cut_samples
check "the range holds the same samples as the whole render" cmp -s cut_of_whole cut_samples

# --- Levels: clipping said in one line wherever standard error goes, a gain,
# a peak normalisation in two passes
run --from 20 --to 23 --gain 12 -o loud.wav
check "--gain 12 renders (exit $status)" [ "$status" = 0 ]
check "clipping is one line on standard error, not a terminal: $(cat err)" \
  [ "$(wc -l <err)" = 1 ] && grep -qE '^orvaly-render: [0-9]+ samples clipped at full scale \(peak \+[0-9.]+ dBFS\); --normalize or --gain -?[0-9.]+ keeps them$' err
# The gain it names is the whole gain, the 12 dB given included: with it
# nothing clips, and a tenth of a decibel more would come within reach.
keeping=$(sed -n 's/.* --gain \(-\{0,1\}[0-9.]*\) keeps them$/\1/p' err)
run --from 20 --to 23 --gain "$keeping" -o kept.wav
check "--gain $keeping, as the line says, keeps every sample: $(cat err)" [ "$status" = 0 -a ! -s err ]
check "and is within a tenth of a decibel of full scale" \
  sh -c "sox kept.wav -n stats 2>&1 | awk '/^Pk lev dB/ { exit !(\$4 > -0.25 && \$4 < 0) }'"
run --from 20 --to 23 --gain 12 --quiet -o loud.wav
check "--quiet keeps the clipping to itself" [ ! -s err ]
run --to 3 --normalize -o normal.wav
check "--normalize says what it did: $(cat err)" \
  grep -qE '^orvaly-render: normalized: peak [-+][0-9.]+ dBFS brought to -1.00 dBFS \(gain [-+][0-9.]+ dB\)$' err
check "--normalize brings the peak to -1 dBFS" \
  sh -c "sox normal.wav -n stats 2>&1 | awk '/^Pk lev dB/ { exit !(\$4 > -1.05 && \$4 <= -0.99) }'"
# The song's last half second is its reverb's residue: raised no more than
# --gain could raise it, and said so.
run --from 2:34.1 --normalize -o tail.wav
check "--normalize raises a near-silent tail by 60 dB at most: $(cat err)" \
  grep -qE '^orvaly-render: normalized: peak -[0-9.]+ dBFS brought to -[0-9.]+ dBFS \(gain \+60.00 dB, the most it raises; the range is near silent\)$' err
run --to 3 --gain 12 --normalize=-3 -o never.wav
check "--gain with --normalize is a usage error" [ "$status" = 2 ]

# --- Dumps, and other songs through the same path
run --dump-song dumped_song.bin --dump-recordings dumped_recordings.bin
check "the dumps exit 0" [ "$status" = 0 ]
check "--dump-song writes the committed song stream" cmp -s dumped_song.bin "$song_stream"
check "--dump-recordings writes the 65536 bytes of recordings" [ "$(stat -c %s dumped_recordings.bin)" = 65536 ]
run --song dumped_song.bin --recordings dumped_recordings.bin --to 2 -o from_files.wav
check "the dumped song and recordings render the same as the built-in ones" cmp -s s16.wav from_files.wav
"$render" --dump-song - | cmp -s - "$song_stream"
check "--dump-song - writes to standard output" [ "${PIPESTATUS[0]}${PIPESTATUS[1]}" = 00 ]

# --- Set-ups: the built-in one by name, a file with a sample of its own,
# and bad files named by line and key
run --setup song --to 2 -o named_setup.wav
check "--setup song renders the built-in set-up (exit $status)" cmp -s s16.wav named_setup.wav
mkdir -p setups/waves
sox -n -r 22050 -c 1 setups/waves/bell.wav synth 0.5 sine 440 fade 0 0.5 0.4
printf '[[track]]\nsample = "kick"\n[[track]]\nsample_file = "waves/bell.wav"\nroot_key = 69\nvolume = 0.5\n' \
  >setups/mine.toml
run --setup setups/mine.toml --to 2 -o own_setup.wav
check "a set-up file with a sample file of its own renders (exit $status): $(cat err)" [ "$status" = 0 ]
check "and sounds otherwise than the built-in set-up" bash -c '! cmp -s s16.wav own_setup.wav'
printf '[[track]]\nsample = "saw"\npan = 2\n' >bad_pan.toml
printf '[[track]]\nsample_file = "gone.wav"\nroot_key = 60\n' >gone_sample.toml
sox -n -r 44100 -c 2 stereo.wav synth 0.1 sine 440
printf '[[track]]\nsample_file = "stereo.wav"\nroot_key = 60\n' >stereo_sample.toml
expect_input_error 'bad_pan.toml:3: track 0: "pan" is 2, outside 0 to 1' --setup bad_pan.toml
expect_input_error 'gone_sample.toml:2: track 0: sample_file "gone.wav": cannot read: ' --setup gone_sample.toml
expect_input_error 'stereo_sample.toml:2: track 0: sample_file "stereo.wav": has 2 channels; a sample has one (mono)' \
  --setup stereo_sample.toml
expect_input_error "missing.toml: cannot open: No such file or directory" --setup missing.toml
expect_input_error "given.wav: a WAV file, not a set-up file" --setup given.wav
cp setups/mine.toml setups/kept.toml
run --setup setups/kept.toml -o setups/kept.toml --to 1
check "-o naming the --setup file is a usage error (exit 2, got $status)" [ "$status" = 2 ]
check "it says so: $(head -1 err)" grep -q "^orvaly-render: -o setups/kept.toml is the --setup file setups/kept.toml" err
check "the set-up file is untouched" cmp -s setups/kept.toml setups/mine.toml

# --- Output failures: exit 1 with the reason
"$render" --to 5 -o - 2>err | head -c 100 >/dev/null
check "a reader that goes away is a write failure (exit 1, got ${PIPESTATUS[0]})" [ "${PIPESTATUS[0]}" = 1 ]
check "it says so: $(cat err)" grep -qx "orvaly-render: cannot write standard output: Broken pipe" err
if [ -w /dev/full ]; then
  run --to 5 -o /dev/full
  check "a full device is a write failure (exit 1, got $status)" [ "$status" = 1 ]
  check "it says so: $(cat err)" grep -qx "orvaly-render: cannot write /dev/full: No space left on device" err
  check "the device is left in place" [ -c /dev/full ]
fi
"$render" --to 1 -o - >&- 2>err
status=$?
check "-o - with standard output closed is a write failure (exit 1, got $status)" [ "$status" = 1 ]
check "it says so: $(cat err)" grep -qx "orvaly-render: cannot write standard output: Bad file descriptor" err
"$render" --to 1 -o open_streams.wav 2>err
"$render" --to 1 -o closed_streams.wav <&- >&- 2>&-
check "with every standard stream closed a render writes the same file" cmp -s open_streams.wav closed_streams.wav
run --to 1 -o no/such/dir/out.wav
check "an output that cannot be created is exit 1 (got $status)" [ "$status" = 1 ]
check "it says so: $(cat err)" grep -qx "orvaly-render: cannot create no/such/dir/out.wav: No such file or directory" err
# A name too long for the file system, found before the first of the two
# passes of --normalize, not by the rename after the whole render
long_name=$(printf 'x%.0s' $(seq 300)).wav
mkdir long
run --normalize -o "long/$long_name"
check "a name too long for the file system is exit 1 (got $status)" [ "$status" = 1 ]
check "it says so before rendering: $(cut -c1-60 err)..." \
  [ "$(cat err)" = "orvaly-render: cannot create long/$long_name: File name too long" ]
check "and leaves nothing behind" [ -z "$(ls long)" ]

# --- A file the caller may not write is refused, as the shell's ">" would
# refuse it, though the rename could replace it
chmod 755 "$work"
mkdir -m 777 shared
echo "older" >shared/protected.wav
chmod 444 shared/protected.wav
as_ordinary_user "$render" --to 1 -o shared/protected.wav 2>err
status=$?
check "a write-protected file is an output error (exit 1, got $status)" [ "$status" = 1 ]
check "it says so: $(cat err)" grep -qx "orvaly-render: cannot create shared/protected.wav: Permission denied" err
check "the file is left as it was, with nothing beside it" \
  [ "$(cat shared/protected.wav)" = older -a "$(ls shared)" = protected.wav ]

# --- Nothing claims to be complete unless it is: a file-size limit stops the
# render at the first failed write, an interruption leaves nothing, and an
# older file of the name stays as it was
left_over() { ls -A | grep -e '\.part-' | tr '\n' ' '; }
echo "older" >limited.wav
(ulimit -f 1000 && exec timeout 120 "$render" --song hours.bin --max-length 500:00 -o limited.wav 2>err)
status=$?
check "past the file-size limit the render stops with exit 1 (got $status)" [ "$status" = 1 ]
check "it says why: $(cat err)" grep -qx "orvaly-render: cannot write limited.wav: File too large" err
check "the older file is left as it was, with nothing beside it ($(left_over))" \
  [ "$(cat limited.wav)" = older -a -z "$(left_over)" ]
# Every signal whose default action ends the program: a closed terminal's
# HUP, QUIT, the timers' and the users' signals as well as INT and TERM.
# No core files: QUIT would leave one.
ulimit -c 0
for signal in TERM INT HUP QUIT ALRM USR1 USR2 VTALRM RTMIN; do
  rm -f interrupted.wav
  set -m  # job control keeps SIGINT's default for a background job
  "$render" --song hours.bin --max-length 500:00 -o interrupted.wav 2>err &
  renderer=$!
  set +m
  for _ in $(seq 600); do
    [ -n "$(find . -name 'interrupted.wav.part-*' -size +1000k)" ] && break
    sleep 0.05
  done
  kill -"$signal" "$renderer"
  wait "$renderer"
  status=$?
  check "SIG$signal ends the render by that signal (exit $status)" [ "$status" = $((128 + $(kill -l "$signal"))) ]
  check "SIG$signal leaves no file ($(left_over))" [ ! -e interrupted.wav -a -z "$(left_over)" ]
done

# --- The progress display, on a terminal only
if command -v script >/dev/null; then
  TERM=dumb script -qec "'$render' --to 3 -o tty.wav" /dev/null >tty.log 2>&1
  check "on a terminal a progress bar appears" grep -q '\[#*-*\] [0-9]:[0-9][0-9]\.[0-9] / 0:03\.0' tty.log
  check "on a terminal the summary line closes the render" \
    grep -qE '0:03\.0 of audio in [0-9.]+ s \([0-9.]+x real time\), peak -?[0-9.]+ dBFS, [0-9]+ samples clipped' tty.log
  TERM=dumb script -qec "'$render' --quiet --to 3 -o quiet.wav" /dev/null >quiet.log 2>&1
  check "--quiet shows nothing on a terminal" [ ! -s quiet.log ]
  check "the terminal run wrote the same file" cmp -s tty.wav quiet.wav
  TERM=dumb script -qec "'$render' --normalize --to 3 -o tty.wav" /dev/null >tty.log 2>&1
  check "--normalize shows both passes on a terminal" \
    bash -c "grep -q 'pass 1/2 \[#*-*\] [0-9]:[0-9][0-9]\.[0-9] / 0:03\.0' tty.log &&
             grep -q 'pass 2/2 \[#*-*\] [0-9]:[0-9][0-9]\.[0-9] / 0:03\.0' tty.log"
  check "and its summary counts both" grep -q '0:03\.0 of audio (0:06\.0 rendered) in ' tty.log
  TERM=dumb script -qec "'$render' --list list.txt --output-dir tty_jobs --to 2 --jobs 2" /dev/null >tty.log 2>&1
  check "a batch on a terminal shows one status line, its last count all done" \
    bash -c "grep -q '5 of 5 songs done, 0 failed, 0 rendering, 0:0[0-9]' tty.log &&
             ! grep -q 'of audio\$' tty.log"
fi

[ "$failures" -eq 0 ]
