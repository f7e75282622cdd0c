#!/usr/bin/env bash
# Configures and builds into build/ (the application is build/velmora).
# VELMORA_WERROR=ON (as the test command sets it) makes every compiler warning an error.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ] || [ -n "${VELMORA_WERROR:-}" ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VELMORA_WERROR:+-DVELMORA_WERROR=$VELMORA_WERROR}
fi
cmake --build build --parallel
