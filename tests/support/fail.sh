# Sourced by the test scripts: fail records a failure and goes on, so that one run reports every
# failed check; a script ends with [ "$failures" -eq 0 ].
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
