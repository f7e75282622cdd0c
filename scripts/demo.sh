#!/usr/bin/env bash
# Builds Velmora desktop and runs it against the demo notes page served on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
out=$(mktemp)
build/velmora-demo-server --port 0 --www demo/www >"$out" &
server=$!
trap 'kill $server 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 100); do grep -q '^PORT ' "$out" && break; sleep 0.05; done
port=$(awk '/^PORT /{print $2; exit}' "$out")
echo "demo origin: http://127.0.0.1:$port/"
build/velmora --origin="http://127.0.0.1:$port/" "$@"
