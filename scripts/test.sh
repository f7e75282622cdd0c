#!/usr/bin/env bash
# Builds Velmora desktop and runs every test headless: the unit and
# integration tests, the end-to-end tests of the real application (on X11: an X
# server and a window manager; on Wayland: a headless compositor; each desktop
# with its own D-Bus session and web server; a test's name says its desktop), the unit and
# integration tests again under AddressSanitizer and UBSan, and a bounded run
# of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --test
started=$SECONDS
# Warnings are errors here, so a new one (a deprecation past the pinned library versions too) fails the run.
VELMORA_WERROR=ON scripts/build.sh
echo "build: $((SECONDS - started)) s"
passed=0 failed=0
# Each suite's time is said, so a slow one shows before it costs the budget.
suite() {
  local name=$1 started=$SECONDS
  shift
  if "$@"; then
    passed=$((passed + 1)); echo "suite $name: passed in $((SECONDS - started)) s"
  else
    failed=$((failed + 1)); echo "suite $name: FAILED after $((SECONDS - started)) s"
  fi
}
suite unit ctest --test-dir build --output-on-failure --parallel "$(nproc)"
# The slowest tests are named at the end, so a test that grows shows before it costs the budget.
suite end-to-end /usr/bin/python3 -m pytest tests/e2e -q -p no:cacheprovider --durations=15
suite sanitizers scripts/sanitize.sh
suite fuzz scripts/fuzz.sh "${VELMORA_FUZZ_SECONDS:-20}"
# The Debian package: built, linted, and its binary started from the unpacked files.
suite package scripts/package.sh
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
