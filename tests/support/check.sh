# Sourced by the shell tests: check runs a command and tallies the failures,
# so that a test script reports every failed check, then fails once at the end
# with `[ "$failures" -eq 0 ]`.
failures=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}
