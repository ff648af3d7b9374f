#!/usr/bin/env bash
# The byte-identity promise: orvaly-render with no options writes exactly
# the file that "orvaly -wav" writes. The player waits 165 s by design, so
# this runs in the e2e label.
#   render_e2e_test.sh <orvaly> <orvaly-render>
# ORVALY_RUN, if set, is the command that runs the programs (Wine for the
# Windows build).
set -uo pipefail
read -r -a run <<<"${ORVALY_RUN:-}"

player=$1
render=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/player" "$work/render"

(cd "$work/player" && "${run[@]}" "$player" -wav >stdout 2>stderr) &
player_pid=$!
(cd "$work/render" && "${run[@]}" "$render" 2>stderr)
render_status=$?
wait "$player_pid"
player_status=$?

echo "orvaly -wav exited $player_status, orvaly-render $render_status"
cat "$work/player/stderr" "$work/render/stderr"
[ "$player_status" = 0 ] && [ "$render_status" = 0 ] || exit 1
ls -l "$work/player/orvaly_output.wav" "$work/render/orvaly_output.wav"
cmp "$work/player/orvaly_output.wav" "$work/render/orvaly_output.wav" && echo "ok: the two files are identical"
