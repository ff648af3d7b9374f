# Sourced by the device tests: a private PulseAudio server whose default
# sink is a null sink, float32 stereo at 44 100 Hz, so that whatever a
# program plays can be recorded bit for bit from the sink's monitor.
#
#   null_sink_environment <dir>   point ALSA and PulseAudio clients at <dir>;
#                                 without a server there, no device exists
#   null_sink_start               start the server and wait until it answers
#   null_sink_record <file>       record the monitor as raw float32le stereo
#                                 in the background (pid in NULL_SINK_RECORDER)
#   null_sink_stop                stop the recorder and the server
#
# Clients reach the server through ALSA's pulse plugin. ALSA reads only the
# configuration written here, which makes the pulse plugin the one device:
# with the server down no sound card of the machine can stand in for it.

NULL_SINK_NAME=orvaly_null
NULL_SINK_SERVER_PID=
NULL_SINK_RECORDER=

null_sink_environment() {
  local dir=$1
  mkdir -p "$dir/run" "$dir/home"
  chmod 700 "$dir/run"
  export XDG_RUNTIME_DIR="$dir/run" HOME="$dir/home"
  unset PULSE_SERVER PULSE_SINK DISPLAY
  printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$dir/asound.conf"
  export ALSA_CONFIG_PATH="$dir/asound.conf"
  # PortAudio also probes for a JACK server; it must not start one.
  export JACK_NO_START_SERVER=1
  NULL_SINK_LOG="$dir/pulseaudio.log"
}

null_sink_start() {
  # -n: no default configuration, only the modules named here. The server
  # warns that it runs as root outside system mode; a private user-mode
  # server is what a test wants, so the warning is harmless.
  pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit=false -n \
    --load="module-null-sink sink_name=$NULL_SINK_NAME format=float32le rate=44100 channels=2 norewinds=1" \
    --load="module-native-protocol-unix" \
    --log-target=stderr >"$NULL_SINK_LOG" 2>&1 &
  NULL_SINK_SERVER_PID=$!
  local tries
  for tries in $(seq 100); do
    if pactl info >/dev/null 2>&1; then
      pactl set-default-sink "$NULL_SINK_NAME"
      return 0
    fi
    if ! kill -0 "$NULL_SINK_SERVER_PID" 2>/dev/null; then
      break
    fi
    sleep 0.1
  done
  echo "the PulseAudio server did not start:" >&2
  cat "$NULL_SINK_LOG" >&2
  return 1
}

null_sink_record() {
  parec --device="$NULL_SINK_NAME.monitor" --format=float32le --rate=44100 --channels=2 \
    --raw --latency-msec=20 >"$1" &
  NULL_SINK_RECORDER=$!
  # The monitor delivers silence all the time, but the first data arrives
  # a second or two after parec connects; playback may start only then.
  local tries
  for tries in $(seq 100); do
    if [ -s "$1" ]; then
      return 0
    fi
    sleep 0.1
  done
  echo "parec did not connect to the null sink's monitor" >&2
  return 1
}

null_sink_stop() {
  if [ -n "$NULL_SINK_RECORDER" ]; then
    kill "$NULL_SINK_RECORDER" 2>/dev/null || true
    wait "$NULL_SINK_RECORDER" 2>/dev/null || true
    NULL_SINK_RECORDER=
  fi
  if [ -n "$NULL_SINK_SERVER_PID" ]; then
    kill "$NULL_SINK_SERVER_PID" 2>/dev/null || true
    kill -CONT "$NULL_SINK_SERVER_PID" 2>/dev/null || true  # a test may have stopped it
    wait "$NULL_SINK_SERVER_PID" 2>/dev/null || true
    NULL_SINK_SERVER_PID=
  fi
}
