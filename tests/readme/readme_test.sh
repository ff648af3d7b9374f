#!/usr/bin/env bash
# The README's commands as a newcomer types them: every line of README.md's
# `sh` blocks runs as written, from the top of the checkout, in the
# environment a user has (no make of ours around it), and must do what the
# README promises:
#   make play       plays the song into a private null-sink sound server and
#                   exits 0 after its 165 s; with no sound device at all it
#                   says why in one line and exits non-zero within seconds
#   make wav        leaves orvaly_output.wav equal to the golden file
#   orvaly-render   writes the WAV file its -o names, which sox reads
#   jalv            hosts the plugin on a private JACK server, and lilv
#                   reports no error on the way
#   make serve-web  serves the page and its module
#   apt install     installs the package, whose programs answer from the
#                   PATH (as root only); removed again afterwards
# A command this script has no check for fails it: a README command that is
# never run can break unseen. `make test` runs this script, so that one is
# only named.
#
#   tests/readme/readme_test.sh          (make test runs it last, once the
#                                         presets are built: scripts/test-presets)
set -uo pipefail
tests_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$tests_dir/support/jack_server.sh"
jack_private_shm "$0" "$@"

source "$tests_dir/support/check.sh"
source "$tests_dir/support/null_sink_server.sh"
cd "$tests_dir/.." || exit 1
checkout=$PWD

readonly banner='Orvaly software synthesizer'
readonly closing='> Done rendering, going to sleep.'
readonly page_url=http://127.0.0.1:8044/
golden_wav_digest=$(cut -c1-64 tests/golden/song_wav.sha256)
work=$(mktemp -d)

# A user's shell has no make around it: a make of ours would make every
# nested make print its directory and pass its own flags down.
unset MAKEFLAGS MFLAGS MAKELEVEL MAKEOVERRIDES JOBS CTEST_FLAGS CI_PRESETS

# Files the commands write in the checkout are set aside first and put back
# at the end, so that running the tests keeps a user's own files.
kept=()
keep_aside() {
  if [ -e "$1" ]; then
    mkdir -p "$work/kept/$(dirname "$1")"
    mv "$1" "$work/kept/$1"
    kept+=("$1")
  fi
}

installed_package=
cleanup() {
  local pid file
  exec 3>&- 2>/dev/null
  for pid in "$work"/*.pid; do
    [ -e "$pid" ] && kill -- "-$(cat "$pid")" 2>/dev/null
  done
  [ -n "$JACK_SERVER_PID" ] && kill "$JACK_SERVER_PID" 2>/dev/null
  wait 2>/dev/null
  if [ -n "$installed_package" ]; then
    dpkg --purge "$installed_package" >/dev/null 2>&1
  fi
  rm -f "$checkout/orvaly_output.wav"
  for file in "${kept[@]}"; do
    mv "$work/kept/$file" "$checkout/$file"
  done
  rm -rf "$work"
}
trap cleanup EXIT

# The commands of README.md's ```sh blocks, a line each (a line ending in a
# backslash continued), comments kept: bash reads them as a user's does.
commands=()
in_block=0
pending=
while IFS= read -r line; do
  if [ "$in_block" -eq 0 ]; then
    [[ "$line" =~ ^\`\`\`(sh|bash)[[:space:]]*$ ]] && in_block=1
    continue
  fi
  if [[ "$line" =~ ^\`\`\` ]]; then
    in_block=0
    continue
  fi
  line=${line#"${line%%[![:space:]]*}"}
  if [[ "$line" == *\\ ]]; then
    pending+="${line%\\} "
    continue
  fi
  line=$pending$line
  pending=
  if [ -n "$line" ] && [[ "$line" != \#* ]]; then
    commands+=("$line")
  fi
done <README.md
check "README.md shows commands in sh blocks (${#commands[@]})" [ "${#commands[@]}" -gt 0 ]

# Runs a command as bash runs it, in a process group of its own (so that
# everything it started can be stopped), with standard input closed: its
# output in <name>.out and <name>.err, its exit status in <name>.status.
# The status is written on a line of its own, after the command's comment.
start_command() {
  local name=$1 command=$2
  shift 2
  # shellcheck disable=SC2016 # $? and $0 belong to the inner bash
  setsid env "$@" bash -c "$command"$'\n''echo $? >"$0"' "$work/$name.status" \
    >"$work/$name.out" 2>"$work/$name.err" </dev/null &
  echo $! >"$work/$name.pid"
}

# Waits until the command's output holds the line, or the command ended, or
# 15 minutes passed (a build from nothing; the checks that follow then fail
# rather than the test hanging).
wait_for_line() {
  local name=$1 line=$2
  local deadline=$((SECONDS + 900))
  until [ -e "$work/$name.status" ] || grep -qxF "$line" "$work/$name.out" ||
    [ "$SECONDS" -ge "$deadline" ]; do
    sleep 0.2
  done
}

# Waits until the command ends, for at most the seconds given (15 minutes
# by default: the player takes 165 s, a build from nothing longer), and
# stops it after that.
wait_for_end() {
  local name=$1 limit=${2:-900}
  local deadline=$((SECONDS + limit))
  until [ -e "$work/$name.status" ]; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      kill -- "-$(cat "$work/$name.pid")" 2>/dev/null
      echo "timed out after $limit s" >"$work/$name.status"
      return
    fi
    sleep 0.5
  done
}

status_of() { cat "$work/$1.status" 2>/dev/null || echo none; }

# A command's words, without its comment, for the log.
words_of() { sed 's/[[:space:]]*#.*//' <<<"$1"; }

show() {
  echo "--- standard output (the last lines)"
  tail -n 6 "$work/$1.out"
  echo "--- standard error"
  cat "$work/$1.err"
}

prints_banner_and_closing() {
  grep -qxF "$banner" "$work/$1.out" && grep -qxF "$closing" "$work/$1.out"
}

# The player's own lines on standard error: make's closing complaint
# ("make: *** [Makefile:NN: play] Error 1") is make's.
player_errors() { grep -v '^make: \*\*\*' "$work/$1.err"; }

play_command=
wav_command=
other_commands=()
for command in "${commands[@]}"; do
  case "$command" in
    "make play" | "make play "*) play_command=$command ;;
    "make wav" | "make wav "*) wav_command=$command ;;
    "make test" | "make test "*) echo "note: '$command' is what runs this script" ;;
    *) other_commands+=("$command") ;;
  esac
done
check "README.md shows make play" [ -n "$play_command" ]
check "README.md shows make wav" [ -n "$wav_command" ]

# Each run of the player takes 165 s by design, so they run side by side
# with everything else. Commands that may build start one after another,
# each once the one before is past its build: two builds in one build folder
# would trip over each other. A part run in the background writes its checks
# to <part>.log and its tallies to <part>.tally.
finish_part() {
  echo "$passes $failures" >"$work/$1.tally"
}

if [ -n "$wav_command" ]; then
  keep_aside orvaly_output.wav
  start_command wav "$wav_command"
  wait_for_line wav "$banner"
  (
    passes=0 failures=0
    wait_for_end wav
    echo "== $(words_of "$wav_command")"
    show wav
    check "it exits 0 (got $(status_of wav))" [ "$(status_of wav)" = 0 ]
    check "it prints the banner and the closing line" prints_banner_and_closing wav
    digest=$(sha256sum orvaly_output.wav 2>/dev/null | cut -d' ' -f1)
    check "it leaves orvaly_output.wav, the golden file (SHA-256 ${digest:-none})" \
      [ "$digest" = "$golden_wav_digest" ]
    finish_part wav
  ) >"$work/wav.log" 2>&1 &
fi

if [ -n "$play_command" ]; then
  echo "== $(words_of "$play_command"), with no sound device at all"
  # The only sound device a user then has is ALSA's pulse plugin to a
  # server that is not there.
  (
    null_sink_environment "$work/no-device"
    start_command no-device "$play_command"
  )
  wait_for_line no-device "$banner"
  started=$SECONDS
  wait_for_end no-device 60
  seconds=$((SECONDS - started))
  show no-device
  check "it exits non-zero (got $(status_of no-device))" \
    [ "$(status_of no-device)" != 0 -a "$(status_of no-device)" != none ]
  check "within seconds, without hanging (${seconds} s)" [ "$seconds" -lt 30 ]
  check "it prints one line naming the problem" [ "$(player_errors no-device | wc -l)" = 1 ]
  check "the player's own, about the sound device" \
    grep -q '^orvaly: .*sound' <(player_errors no-device)

  (
    passes=0 failures=0
    null_sink_environment "$work/device"
    echo "== $(words_of "$play_command")"
    if check "the private null-sink sound server starts" null_sink_start; then
      start_command play "$play_command"
      wait_for_line play "$closing"
      check "it plays into the null sink while it waits" \
        [ "$(pactl list short sink-inputs | wc -l)" = 1 ]
      wait_for_end play
      null_sink_stop
      show play
      check "it exits 0 after the song (got $(status_of play))" [ "$(status_of play)" = 0 ]
      check "it prints the banner and the closing line" prints_banner_and_closing play
      # A machine busy with other builds and tests may let the sound server
      # run dry, which the player notes at the end; that is the machine's
      # doing, not the README's.
      check "it reports nothing on standard error but a busy machine's note" \
        [ -z "$(player_errors play | grep -v '^orvaly: the sound device ran dry ')" ]
    fi
    finish_part play
  ) >"$work/play.log" 2>&1 &
  until [ -e "$work/play.tally" ] || grep -sqxF "$banner" "$work/play.out"; do
    sleep 0.2
  done
fi

# The commands that take no 165 s, while the player waits. Each is known by
# its words before any comment; it runs as written, comment and all.
for command in "${other_commands[@]}"; do
  words=$(words_of "$command")
  echo "== $words"
  case "$words" in
    "make serve-web"*)
      start_command serve-web "$command"
      # The first time, this builds the page (make web); after make test the
      # server answers within seconds.
      page=
      until [ -e "$work/serve-web.status" ]; do
        page=$(python3 -c 'import sys, urllib.request
print(urllib.request.urlopen(sys.argv[1], timeout=5).read().decode())' "$page_url" 2>/dev/null) && break
        sleep 0.5
      done
      check "it serves the page on $page_url" grep -qi '<title>.*orvaly' <<<"$page"
      check "and the page's WebAssembly module" python3 -c 'import sys, urllib.request
reply = urllib.request.urlopen(sys.argv[1] + "orvaly-web.wasm", timeout=5)
sys.exit(reply.headers.get_content_type() != "application/wasm" or reply.read(4) != b"\0asm")' "$page_url"
      kill -- "-$(cat "$work/serve-web.pid")" 2>/dev/null
      show serve-web
      ;;

    *"apt install"* | *"apt-get install"*)
      package=orvaly
      if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q installed; then
        echo "note: $package is installed on this machine already: not tried, nor removed"
        continue
      fi
      if [ "$(id -u)" -ne 0 ]; then
        echo "note: installing a package needs root: not tried as $(id -un)"
        continue
      fi
      # Root needs no sudo, and a minimal system has none: a stand-in that
      # runs the command as it is.
      path=$PATH
      if ! command -v sudo >/dev/null; then
        mkdir -p "$work/sudo"
        printf '#!/bin/sh\nexec "$@"\n' >"$work/sudo/sudo"
        chmod +x "$work/sudo/sudo"
        path=$work/sudo:$PATH
      fi
      installed_package=$package
      start_command install "$command" PATH="$path" DEBIAN_FRONTEND=noninteractive
      wait_for_end install
      show install
      check "it exits 0 (got $(status_of install))" [ "$(status_of install)" = 0 ]
      check "orvaly-render answers from the PATH" \
        bash -c '[ "$(command -v orvaly-render)" = /usr/bin/orvaly-render ] && orvaly-render --version'
      dpkg --purge "$package" >/dev/null
      installed_package=
      ;;

    "make "*)
      # Any other target (make programs): it builds what it says and
      # succeeds. A build from nothing may take a while.
      start_command make "$command"
      wait_for_end make 3600
      show make
      check "it exits 0 (got $(status_of make))" [ "$(status_of make)" = 0 ]
      rm -f "$work/make.status"
      ;;

    *orvaly-render*)
      output=$(sed -n 's/.* \(-o\|--output\) *\([^ ]*\).*/\2/p' <<<"$command")
      if ! check "it names its output file" [ -n "$output" ]; then
        continue
      fi
      keep_aside "$output"
      start_command render "$command"
      wait_for_end render
      show render
      check "it exits 0 (got $(status_of render))" [ "$(status_of render)" = 0 ]
      check "it writes $output, a WAV file sox reads" sox --i "$output"
      rm -f "$output"
      ;;

    *jalv*)
      if ! check "a private JACK server starts on the dummy driver" \
        jack_dummy_start 48000 "$work/jackd.log"; then
        cat "$work/jackd.log"
        continue
      fi
      # jalv reads commands on standard input and quits at its end: a pipe
      # whose writing end this script holds keeps it running.
      mkfifo "$work/jalv.in"
      setsid bash -c "$command" <"$work/jalv.in" >"$work/jalv.log" 2>&1 &
      jalv=$!
      echo "$jalv" >"$work/jalv.pid"
      exec 3>"$work/jalv.in"
      for _ in $(seq 150); do
        jack_lsp 2>/dev/null | grep -qx "orvaly:events" && break
        sleep 0.1
      done
      check "jalv hosts the plugin found through the README's LV2_PATH" \
        jack_lsp orvaly:events orvaly:out_left orvaly:out_right
      exec 3>&-
      for _ in $(seq 100); do
        kill -0 "$jalv" 2>/dev/null || break
        sleep 0.1
      done
      kill -- "-$jalv" 2>/dev/null
      kill "$JACK_SERVER_PID" 2>/dev/null
      wait "$JACK_SERVER_PID" 2>/dev/null
      cat "$work/jalv.log"
      check "no error on the way (lilv reads the bundle alone)" \
        [ "$(grep -ci 'error' "$work/jalv.log")" = 0 ]
      ;;

    *)
      check "README.md's command has a check in tests/readme" false
      ;;
  esac
done

for part in wav play; do
  if [ -e "$work/$part.pid" ] || [ -e "$work/$part.log" ]; then
    until [ -e "$work/$part.tally" ]; do
      sleep 0.5
    done
    cat "$work/$part.log"
    read -r part_passes part_failures <"$work/$part.tally"
    passes=$((passes + part_passes))
    failures=$((failures + part_failures))
  fi
done

echo "readme: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
