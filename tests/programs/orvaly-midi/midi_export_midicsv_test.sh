#!/usr/bin/env bash
# The built-in song exported by orvaly-midi and read by a second MIDI
# reader, midicsv (Debian package midicsv): the same note count per track,
# and its csvmidi's rewrite of the file imports into the same song.
#   midi_export_midicsv_test.sh <orvaly-midi>
support_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../support" && pwd)
set -uo pipefail

midi=$1
if ! command -v midicsv >/dev/null || ! command -v csvmidi >/dev/null; then
  echo "midicsv is not installed (scripts/setup installs it): skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# shellcheck source=../../support/check.sh
source "$support_dir/check.sh"

check "export of the built-in song succeeds" "$midi" export -o song.mid
check "midicsv reads the file" sh -c 'midicsv song.mid >song.csv'
check "midicsv sees format 1, 12 tracks, 96 ticks per quarter note" grep -qx '0, 0, Header, 1, 12, 96' song.csv
# Tempo 170's ticks last 162 frames, so the song plays 352 653 microseconds
# per quarter note (96 ticks), not the 352 941 of 170 itself.
check "midicsv sees the tempo the song plays (352653 microseconds per quarter note)" \
  grep -qx '1, 0, Tempo, 352653' song.csv
# Another player times each note by that tempo; the render by its ticks of
# 162 frames. The last note-on, some 2:34 in, stays within half a tick.
last_tick=$(awk -F', *' '$3 == "Note_on_c" && $6 > 0 && $2 > t { t = $2 } END { print t }' song.csv)
check "the last note-on (tick $last_tick) plays within half a tick of the render's time" \
  awk -v t="$last_tick" 'BEGIN { player = t * 352653 / 96 / 1e6; render = t * 162 / 44100
                               d = player - render; if (d < 0) d = -d; exit !(t > 40000 && d < 81 / 44100) }'

# Note-ons with a velocity per track; track 1 holds the tempo only. The
# built-in song's note-ons per track, kick to saw bass.
counts=$(awk -F', *' '$3 == "Note_on_c" && $6 > 0 { n[$1]++ } END { for (t = 1; t <= 12; t++) printf "%d ", n[t] + 0 }' song.csv)
check "note-ons per track: $counts" [ "$counts" = "0 196 3 180 600 7 237 286 865 207 201 245 " ]
# General MIDI players hear the drums: tracks 2 to 6 strike channel 10
# (midicsv counts channels from 0) and nothing else.
drum_channels=$(awk -F', *' '$1 >= 2 && $1 <= 6 && $3 == "Note_on_c" { c[$4] = 1 } END { for (k in c) printf "%s ", k }' song.csv)
check "the drums are on channel 10 alone: $drum_channels" [ "$drum_channels" = "9 " ]
offs=$(awk -F', *' '$3 == "Note_off_c" || ($3 == "Note_on_c" && $6 == 0) { n++ } END { print n + 0 }' song.csv)
check "as many note-offs as note-ons: $offs" [ "$offs" = 3027 ]
check "track names are the roles" \
  [ "$(awk -F', *' '$3 == "Title_t" { printf "%s;", $4 }' song.csv)" = '"kick";"boom";"snare";"hats";"crash";"lead";"plucks";"chords";"high pad";"sub-bass";"saw bass";' ]

check "csvmidi writes the file again" sh -c 'csvmidi song.csv again.mid'
check "both files import" sh -c "'$midi' import song.mid -o a.song 2>/dev/null && '$midi' import again.mid -o b.song 2>/dev/null"
check "into the same song" cmp -s a.song b.song

[ "$failures" -eq 0 ]
