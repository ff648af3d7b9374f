#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of the build's own, creating
# the prefix first if this is the first program to run there. Concurrent
# tests wait on a lock while one of them creates it (tens of seconds).
#
#   wine_run.sh <prefix> <loader> <program.exe> [arguments...]
#
# The Mono and Gecko add-ons are left out: nothing here needs them and they
# cannot be fetched.
set -euo pipefail

prefix=$1
loader=$2
shift 2

export WINEPREFIX=$prefix
# Wine's fixme and warning lines would bury the programs' own; its errors
# in loading and starting a program stay, so that a program that never
# started leaves a line that says why.
export WINEDEBUG=-all,err+module,err+process,err+loaddll
# Debian's launcher finds the 32-bit loader by itself; the 64-bit one must
# be told it is the loader for the programs it starts.
if [ "$(basename "$loader")" = wine64 ]; then
  export WINELOADER=$loader
fi

ready=$prefix/.orvaly-prefix-ready
if [ ! -e "$ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -e "$ready" ]; then
    if ! WINEDLLOVERRIDES=mscoree,mshtml= "$loader" wineboot --init >"$prefix.log" 2>&1; then
      echo "wine_run.sh: could not create the Wine prefix $prefix with $loader (see $prefix.log)" >&2
      exit 1
    fi
    touch "$ready"
  fi
  exec 9>&-
fi

exec "$loader" "$@"
