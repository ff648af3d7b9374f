# Sourced by the shell tests: check runs a command and tallies the failures,
# so that a test script reports every failed check, then fails once at the end
# with `[ "$failures" -eq 0 ]`.
failures=0
passes=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
    passes=$((passes + 1))
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}

# Runs a command as an ordinary user: root may write any file, so what a
# write-protected file means to its caller shows only to another user. The
# files the command uses must be open to everyone.
as_ordinary_user() {
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  else
    "$@"
  fi
}
