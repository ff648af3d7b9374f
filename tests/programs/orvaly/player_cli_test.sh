#!/usr/bin/env bash
# orvaly -wav as hostile callers run it, without its 165-second wait: the
# skip_sleep library (tests/support/skip_sleep.cpp) makes the wait pass at
# once, so each run costs only its rendering, a few seconds.
#   - with its standard streams closed, the program still writes exactly the
#     committed file (tests/golden/song_wav.sha256) and exits 0
#   - no orvaly_output.wav appears until the whole file is written, before
#     the closing line
#   - a file-size limit (ulimit -f) is a failed write: message, exit 1, no
#     new file, an older one left as it was; so is a named pipe whose reader
#     quits
#   - a signal that ends the program while rendering (SIGTERM, SIGINT,
#     SIGHUP and the others) leaves nothing behind; SIGINT during the wait
#     leaves the complete file
#
#   player_cli_test.sh <orvaly> <skip_sleep library> <song_wav.sha256>
support_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../support" && pwd)
set -uo pipefail

program=$1
skip_sleep=$2
golden_digest=$(cut -c1-64 "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sanitizer build's runtime wants to be the first library loaded.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

# shellcheck source=../../support/check.sh
source "$support_dir/check.sh"

digest() { sha256sum "$1" 2>/dev/null | cut -c1-64; }

# --- Closed standard streams: the file never takes descriptor 1 or 2
for closed in "stdout" "stdin stdout stderr"; do
  dir=$work/closed-${closed// /-}
  mkdir -p "$dir"
  case $closed in
    stdout) (cd "$dir" && LD_PRELOAD=$skip_sleep "$program" -wav >&- 2>"$dir/err") ;;
    *) (cd "$dir" && LD_PRELOAD=$skip_sleep "$program" -wav <&- >&- 2>&-) ;;
  esac
  status=$?
  check "with $closed closed, orvaly -wav exits 0 (got $status)" [ "$status" = 0 ]
  check "with $closed closed, the WAV file is the committed one" [ "$(digest "$dir/orvaly_output.wav")" = "$golden_digest" ]
done
check "nothing on standard error with standard output closed" [ ! -s "$work/closed-stdout/err" ]

# Files in a directory, other than the program's own out and err.
left_in() { (cd "$1" && ls -A | grep -vx -e out -e err | tr '\n' ' '); }

# --- Only a complete file appears under the name, before the closing line
dir=$work/appears
mkdir -p "$dir"
(cd "$dir" && LD_PRELOAD=$skip_sleep exec "$program" -wav >"$dir/out" 2>"$dir/err") &
player=$!
partial_sizes=
while kill -0 "$player" 2>/dev/null && ! grep -q "Done rendering" "$dir/out"; do
  size=$(stat -c %s "$dir/orvaly_output.wav" 2>/dev/null) && [ "$size" != 27273716 ] && partial_sizes+="$size "
  sleep 0.05
done
wait "$player"
status=$?
check "orvaly -wav exits 0 (got $status)" [ "$status" = 0 ]
check "orvaly_output.wav never held a partial file while rendering (${partial_sizes:-none seen})" [ -z "$partial_sizes" ]
check "the file is the committed one" [ "$(digest "$dir/orvaly_output.wav")" = "$golden_digest" ]
check "and nothing else is left beside it ($(left_in "$dir"))" [ "$(left_in "$dir")" = "orvaly_output.wav " ]

# --- A file-size limit: a failed write, reported; the older file stays
dir=$work/limit
mkdir -p "$dir"
echo "older" >"$dir/orvaly_output.wav"
(ulimit -f 1000 && cd "$dir" && LD_PRELOAD=$skip_sleep exec "$program" -wav >"$dir/out" 2>"$dir/err")
status=$?
check "past the file-size limit orvaly -wav exits 1 (got $status)" [ "$status" = 1 ]
check "it says why: $(cat "$dir/err")" grep -qx "orvaly: cannot write orvaly_output.wav: File too large" "$dir/err"
check "no closing line after a failed write" [ -z "$(grep "Done rendering" "$dir/out")" ]
check "the older file is left as it was, and nothing beside it ($(left_in "$dir"))" \
  [ "$(cat "$dir/orvaly_output.wav")" = older -a "$(left_in "$dir")" = "orvaly_output.wav " ]

# --- A named pipe in place of the file is written in place, whole: the
# header is right from the first byte, as a pipe cannot be rewound
dir=$work/fifo
mkdir -p "$dir"
mkfifo "$dir/orvaly_output.wav"
cat "$dir/orvaly_output.wav" >"$work/from_fifo.wav" &
reader=$!
(cd "$dir" && LD_PRELOAD=$skip_sleep exec "$program" -wav >/dev/null 2>"$work/fifo.err")
status=$?
wait "$reader"
check "orvaly -wav into a named pipe exits 0 (got $status): $(cat "$work/fifo.err")" [ "$status" = 0 ]
check "the pipe carried the committed file" [ "$(digest "$work/from_fifo.wav")" = "$golden_digest" ]
check "the pipe is still a pipe ($(left_in "$dir"))" [ -p "$dir/orvaly_output.wav" -a "$(left_in "$dir")" = "orvaly_output.wav " ]

# --- A named pipe whose reader quits early: a failed write, said in one
# line with exit 1, as orvaly-render says it, not a silent death by SIGPIPE
dir=$work/fifo-closed
mkdir -p "$dir"
mkfifo "$dir/orvaly_output.wav"
head -c 1000 "$dir/orvaly_output.wav" >/dev/null &
reader=$!
(cd "$dir" && LD_PRELOAD=$skip_sleep exec "$program" -wav >"$dir/out" 2>"$work/fifo-closed.err")
status=$?
wait "$reader"
check "orvaly -wav into a named pipe whose reader quits exits 1 (got $status)" [ "$status" = 1 ]
check "it says so: $(cat "$work/fifo-closed.err")" \
  grep -qx "orvaly: cannot write orvaly_output.wav: Broken pipe" "$work/fifo-closed.err"
check "no closing line after the failed write" [ -z "$(grep "Done rendering" "$dir/out")" ]

# --- A file the caller may not write is refused, as the shell's ">" would
# refuse it, though the rename could replace it
chmod 755 "$work"
dir=$work/protected
mkdir -m 777 "$dir"
echo "older" >"$dir/orvaly_output.wav"
chmod 444 "$dir/orvaly_output.wav"
(cd "$dir" && LD_PRELOAD=$skip_sleep as_ordinary_user "$program" -wav >/dev/null 2>"$work/protected.err")
status=$?
check "a write-protected orvaly_output.wav is a failure (exit 1, got $status)" [ "$status" = 1 ]
check "it says so: $(cat "$work/protected.err")" \
  grep -qx "orvaly: cannot create orvaly_output.wav: Permission denied" "$work/protected.err"
check "the file is left as it was, with nothing beside it ($(left_in "$dir"))" \
  [ "$(cat "$dir/orvaly_output.wav")" = older -a "$(left_in "$dir")" = "orvaly_output.wav " ]

# --- Interrupted while rendering: nothing left behind
# Every signal whose default action ends the program: a closed terminal's
# HUP, QUIT, the timers' and the users' signals as well as INT and TERM.
# (SIGPIPE is ignored, so that a broken pipe is a failed write, above.)
# No core files: QUIT would leave one.
ulimit -c 0
for signal in TERM INT HUP QUIT ALRM USR1 USR2; do
  dir=$work/interrupted-$signal
  mkdir -p "$dir"
  # Job control keeps SIGINT's default for a background job.
  set -m
  (cd "$dir" && LD_PRELOAD=$skip_sleep exec "$program" -wav >"$dir/out" 2>"$dir/err") &
  player=$!
  set +m
  for _ in $(seq 600); do
    [ -n "$(find "$dir" -name 'orvaly_output.wav.part-*' -size +1000k)" ] && break
    sleep 0.05
  done
  kill -"$signal" "$player"
  wait "$player"
  status=$?
  check "SIG$signal while rendering ends orvaly -wav by that signal (exit $status)" \
    [ "$status" = $((128 + $(kill -l "$signal"))) ]
  check "SIG$signal while rendering leaves no file ($(left_in "$dir"))" [ -z "$(left_in "$dir")" ]
done

# --- Interrupted while waiting (the real wait): the complete file stays
dir=$work/waiting
mkdir -p "$dir"
set -m
(cd "$dir" && exec "$program" -wav >"$dir/out" 2>"$dir/err") &
player=$!
set +m
for _ in $(seq 1200); do
  grep -q "Done rendering" "$dir/out" && break
  sleep 0.05
done
kill -INT "$player"
wait "$player"
status=$?
check "SIGINT during the wait ends orvaly -wav (exit $status)" [ "$status" = 130 ]
check "and leaves the committed file" [ "$(digest "$dir/orvaly_output.wav")" = "$golden_digest" ]

[ "$failures" -eq 0 ]
