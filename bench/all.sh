#!/usr/bin/env bash
# Every benchmark, each printing its table: the core (download naming with
# 10,000 taken names, origin test, dispatch), start-up and memory against the
# floor, Chromium and GNOME Web, then the bridge: round trip, reveals, traffic,
# and a table of each bridge figure against its goal; then the CPU time and
# wake-ups while idle against the floor; then typing latency against the floor
# and Chromium, on X11 and then under the headless sway (about twenty minutes).
# bench/all.sh [runs per program, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
scripts/deps.sh --bench
scripts/build.sh
# The machine and its load, which every figure below depends on.
echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(free -g | awk '/Mem:/{print $2}') GiB; $(uptime)"
build/velmora_core_bench --benchmark_min_time=0.5
/usr/bin/python3 bench/startup.py "$runs"
/usr/bin/python3 bench/bridge.py "$runs"
/usr/bin/python3 bench/idle.py 3
/usr/bin/python3 bench/typing.py
/usr/bin/python3 bench/typing.py --desktop wayland
