#!/usr/bin/env bash
# The unit and integration tests once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer in a second build directory. At -O1 with line
# tables only: what the sanitizers need for their reports, in half the build time.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build-asan/build.ninja ] || cmake -S . -B build-asan -G Ninja -DVELMORA_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" >/dev/null
cmake --build build-asan --parallel --target velmora-tests
# GLib and GTK keep caches for the whole process; leaks there are not ours to find.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)"
