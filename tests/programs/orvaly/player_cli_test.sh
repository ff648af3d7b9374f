#!/usr/bin/env bash
# orvaly -wav as hostile callers run it, without its 165-second wait: the
# skip_sleep library (tests/support/skip_sleep.cpp) makes the wait pass at
# once, so each run costs only its rendering, a few seconds.
#   - with its standard streams closed, the program still writes exactly the
#     committed file (tests/golden/song_wav.sha256) and exits 0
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

[ "$failures" -eq 0 ]
