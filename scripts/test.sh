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
scripts/build.sh
passed=0 failed=0
suite() {
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}
suite ctest --test-dir build --output-on-failure --parallel "$(nproc)"
suite /usr/bin/python3 -m pytest tests/e2e -q -p no:cacheprovider
suite scripts/sanitize.sh
suite scripts/fuzz.sh "${VELMORA_FUZZ_SECONDS:-20}"
# The Debian package: built, linted, and its binary started from the unpacked files.
suite scripts/package.sh
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
