# shellcheck shell=bash
# Sourced by the tests that start a JACK server of their own, on the dummy
# driver (no sound hardware needed), under a name that no other client or
# desktop sound server shares.
#
#   jack_private_shm "$0" "$@"    first thing in the script: as root, runs
#                                 the script again with a /dev/shm of its own
#   jack_dummy_start RATE LOG     starts the server (JACK_SERVER_PID) and
#                                 waits until it answers; 1 if it does not

# JACK keeps a registry of servers in /dev/shm, and servers that were killed
# outright (an interrupted run) stay in it until it is full ("Too many
# servers already active"). As root the whole script therefore runs with a
# shared-memory folder of its own, and nothing touches the machine's own
# JACK state.
jack_private_shm() {
  if [ -z "${ORVALY_JACK_PRIVATE_SHM:-}" ] && [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
    export ORVALY_JACK_PRIVATE_SHM=1
    exec unshare --mount --ipc -- sh -c 'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec "$0" "$@"' \
      "$@"
  fi
}

JACK_SERVER_PID=
jack_dummy_start() {
  local rate=$1 log=$2
  # A server of our own, which no client starts by itself.
  export JACK_DEFAULT_SERVER="orvaly-test-$$"
  export JACK_NO_START_SERVER=1
  export JACK_NO_AUDIO_RESERVATION=1
  # Periods of 4096 frames (85 ms at 48 kHz) leave room on a loaded machine;
  # real-time scheduling is asked for where the system grants it.
  jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p 4096 >"$log" 2>&1 &
  JACK_SERVER_PID=$!
  # jack_wait complains on standard error at each try before the server is up.
  jack_wait -w -t 20 >/dev/null 2>&1
}
