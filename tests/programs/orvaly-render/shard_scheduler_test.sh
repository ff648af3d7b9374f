#!/usr/bin/env bash
# The recipes of docs/rendering.md for rendering a corpus in parts, run for
# real: a Slurm job array on a one-node cluster of the test's own
# (tests/support/slurm_cluster.sh), and GNU parallel with this machine as
# its one host. Each must leave the very files that one orvaly-render writes
# for the whole list, byte for byte, none missing and none more. Skipped
# (77) when not root, or when Slurm, munge or GNU parallel is not installed
# (scripts/setup installs them).
#   shard_scheduler_test.sh <orvaly-render>
support_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../support" && pwd)
set -uo pipefail

# The tasks run in the work folder, not where ctest starts the test.
render=$(realpath "$1")

# shellcheck source=../../support/check.sh
source "$support_dir/check.sh"
# shellcheck source=../../support/slurm_cluster.sh
source "$support_dir/slurm_cluster.sh"

if reason=$(slurm_cluster_unusable); then
  echo "skipped: $reason"
  exit 77
fi
if ! command -v parallel >/dev/null; then
  echo "skipped: GNU parallel is missing (scripts/setup installs it)"
  exit 77
fi

work=$(mktemp -d)
trap 'slurm_cluster_stop; rm -rf "$work"' EXIT
cd "$work" || exit 1
shopt -s nullglob

# 11 songs in 8 parts: parts 0 to 2 get two songs, the others one, so the
# list is covered only if every task renders a part of its own.
songs=11
parts=8

# --- The corpus: Standard MIDI Files of four notes each, song i's notes
# rising from pitch 40 + 3i and lasting (i mod 4 + 1) eighths, so that no
# two songs sound alike.

# A number as a MIDI variable-length quantity (below 16 384: one or two bytes).
vlq() {
  if [ "$1" -lt 128 ]; then
    echo "$1"
  else
    echo "$((0x80 | $1 >> 7)) $(($1 & 0x7f))"
  fi
}
# write_song FILE I: format 0, one track, 96 ticks a quarter note, tempo 120.
write_song() {
  local file=$1 i=$2 step note length events=() bytes=()
  length=$(((i % 4 + 1) * 48))
  for step in 0 1 2 3; do
    note=$((40 + 3 * i + 5 * step))
    # shellcheck disable=SC2207
    events+=(0 0x90 "$note" 100 $(vlq "$length") 0x80 "$note" 0)
  done
  events+=(0 0xff 0x2f 0)  # end of track
  bytes=(0x4d 0x54 0x68 0x64 0 0 0 6 0 0 0 1 0 96
         0x4d 0x54 0x72 0x6b 0 0 $((${#events[@]} >> 8)) $((${#events[@]} & 0xff)) "${events[@]}")
  # shellcheck disable=SC2059
  printf "$(printf '\\%03o' "${bytes[@]}")" >"$file"
}

# The program makes the output folders: each run's tasks make theirs side
# by side, as the recipes' tasks do.
mkdir corpus logs
for i in $(seq 0 $((songs - 1))); do
  write_song "$(printf 'corpus/song%02d.mid' "$i")" "$i"
done
printf '%s\n' corpus/*.mid >corpus.txt

# Whether folder $2 holds the files of folder $1, byte for byte, and no
# other; names the files that differ, are missing or are more.
same_files() {
  local expected=$1 actual=$2 file name problems=()
  for file in "$expected"/*; do
    name=${file##*/}
    if [ ! -e "$actual/$name" ]; then
      problems+=("$name is missing")
    elif ! cmp -s "$file" "$actual/$name"; then
      problems+=("$name differs")
    fi
  done
  for file in "$actual"/*; do
    [ -e "$expected/${file##*/}" ] || problems+=("${file##*/} is more")
  done
  if [ ${#problems[@]} -gt 0 ]; then
    printf '  %s\n' "${problems[@]}"
    return 1
  fi
}

# --- The reference: one process, the whole list
"$render" --quiet --list corpus.txt --output-dir whole
status=$?
check "one process renders the whole list (exit $status)" [ "$status" = 0 ]
wavs=(whole/*.wav)
distinct=0
if [ ${#wavs[@]} -gt 0 ]; then
  distinct=$(sha256sum "${wavs[@]}" | cut -d' ' -f1 | sort -u | wc -l)
fi
check "into $songs files, all different ($distinct), so that a song under another's name shows" \
  [ "${#wavs[@]}" = "$songs" -a "$distinct" = "$songs" ]

# Whether each song was rendered by one task, the one whose number is the
# song's index in the list mod $parts, as each task's log (the import's
# line for each MIDI file it rendered) shows; names the songs that were not.
tasks_own_their_parts() {
  local k song owners problems=()
  for k in $(seq 0 $((songs - 1))); do
    song=$(printf 'corpus/song%02d.mid' "$k")
    owners=$(grep -lF "$song:" /dev/null logs/task-*.out | sed 's/.*task-\(.*\)\.out/\1/' | paste -sd' ')
    if [ "$owners" != "$((k % parts))" ]; then
      problems+=("$song: rendered by task(s) ${owners:-none}, not by task $((k % parts)) alone")
    fi
  done
  if [ ${#problems[@]} -gt 0 ]; then
    printf '  %s\n' "${problems[@]}"
    return 1
  fi
}

# --- Slurm: an array of $parts tasks, each task one part
slurm_cluster_start
status=$?
check "a one-node Slurm cluster of the test's own starts" [ "$status" = 0 ]
if [ "$status" = 0 ]; then
  failures_before=$failures
  # The recipe's command; \$, as the recipe's single quotes: each task
  # expands its own SLURM_ARRAY_TASK_ID. Not --quiet: the import's lines in
  # each task's log tell which songs it rendered.
  wrap="$(printf %q "$render") --list corpus.txt --output-dir slurm --shard \$SLURM_ARRAY_TASK_ID/$parts"
  started=$SECONDS
  timeout 120 sbatch --quiet --wait --array=0-$((parts - 1)) --output="$work/logs/task-%a.out" \
    --wrap="$wrap"
  status=$?
  check "sbatch --wait: the array's $parts tasks end with exit 0 within 120 s (exit $status, $((SECONDS - started)) s)" \
    [ "$status" = 0 ]
  check "each song was rendered once, by the task its index mod $parts names" tasks_own_their_parts
  check "the array's files are the whole list's, byte for byte, none missing, none more" \
    same_files whole slurm
  if [ "$failures" != "$failures_before" ]; then
    for log in logs/task-*.out; do
      echo "--- $log"
      cat "$log"
    done
  fi
fi

# --- GNU parallel: the recipe's command with this machine (":") as its one
# host, two parts at a time. Its exit status alone would not show a part
# that wrote nothing, so the files are compared too. HOME: parallel keeps
# its working files under ~/.parallel.
HOME=$work timeout 120 parallel --sshlogin 2/: --workdir "$PWD" \
  "$render" --quiet --list corpus.txt --output-dir parallel --shard "{}/$parts" \
  ::: $(seq 0 $((parts - 1))) </dev/null
status=$?
check "GNU parallel runs the $parts parts (exit $status)" [ "$status" = 0 ]
check "parallel's files are the whole list's, byte for byte, none missing, none more" \
  same_files whole parallel

[ "$failures" -eq 0 ]
