#!/usr/bin/env bash
# Builds Velmora desktop and runs it against the demo notes page served on 127.0.0.1.
#
# The demo runs in a profile of its own: an application id of its own, so that
# a Velmora already running on the same session bus does not take the start
# over (single-instance is decided by the bus name, which no folder changes),
# and its own data, cache and state folders, so that the demo's cookies, web
# cache and window size stay apart from the user's. The session bus itself is
# the user's, for the secret store and the screen reader.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
out=$(mktemp)
profile=$(mktemp -d)
build/velmora-demo-server --port 0 --www demo/www >"$out" &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$out" "$profile"' EXIT
for _ in $(seq 100); do grep -q '^PORT ' "$out" && break; sleep 0.05; done
port=$(awk '/^PORT /{print $2; exit}' "$out")
echo "demo origin: http://127.0.0.1:$port/"
XDG_DATA_HOME="$profile/data" XDG_CACHE_HOME="$profile/cache" XDG_STATE_HOME="$profile/state" \
  build/velmora --gapplication-app-id=app.velmora.Velmora.Demo --origin="http://127.0.0.1:$port/" "$@"
