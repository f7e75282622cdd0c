#!/bin/bash
# Runs a test binary against the fake fprintd on a private system bus, with
# Xvfb for the dialog unless --no-display is given. Exits with the test's status.
#   run-with-fprint.sh [--no-display] TEST-BINARY [ARGS...]
# The test finds the bus in VELMORA_TEST_FPRINT_BUS, and in
# VELMORA_TEST_FPRINT_ACTIVATING_BUS a second one where nothing runs until a
# call starts the fake, as the real system bus starts fprintd.
set -u
here=$(cd "$(dirname "$0")" && pwd)

display=1
if [ "${1-}" = --no-display ]; then
  display=0
  shift
fi
if [ $# -lt 1 ]; then
  echo "usage: $0 [--no-display] TEST-BINARY [ARGS...]" >&2
  exit 2
fi

work=$(mktemp -d)
bus_pid=
activating_pid=
fake_pid=
xvfb_pid=
test_pid=
cleanup() {
  for pid in $test_pid $fake_pid $xvfb_pid $activating_pid $bus_pid; do kill "$pid" 2>/dev/null; done
  for pid in $test_pid $fake_pid $xvfb_pid $activating_pid $bus_pid; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Starts a bus as a child of this script, so that whoever ends the script can
# find it; it prints its address once it accepts connections.
# Sets $started_address and $started_pid; $3 names the bus when it fails.
start_bus() {
  started_address=
  mkfifo "$work/address"
  dbus-daemon --config-file="$1" --address="unix:path=$2" --nofork --print-address=3 \
    3>"$work/address" 2>>"$work/bus.log" &
  started_pid=$!
  read -r started_address < "$work/address"
  rm -f "$work/address"
  [ -n "$started_address" ] && return
  echo "run-with-fprint: the $3 bus did not start" >&2
  cat "$work/bus.log" >&2
  exit 1
}

start_bus "$here/private-system-bus.conf" "$work/system_bus_socket" private
address=$started_address
bus_pid=$started_pid

# The activating bus: the same policy, plus a service file for the fake.
activating_socket="$work/activating_bus_socket"
mkdir "$work/services"
cat > "$work/services/net.reactivated.Fprint.service" <<SERVICE
[D-BUS Service]
Name=net.reactivated.Fprint
Exec=/usr/bin/env DBUS_SYSTEM_BUS_ADDRESS=unix:path='$activating_socket' /usr/bin/python3 -m dbusmock --template '$here/fprintd_fake.py' -l '$work/activated.log' -p '{"devices": [["right-index-finger"]]}'
SERVICE
cat > "$work/activating-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>$here/private-system-bus.conf</include>
  <servicedir>$work/services</servicedir>
</busconfig>
CONF
start_bus "$work/activating-bus.conf" "$activating_socket" activating
activating_address=$started_address
activating_pid=$started_pid

DBUS_SYSTEM_BUS_ADDRESS=$address /usr/bin/python3 -m dbusmock --template "$here/fprintd_fake.py" \
  -l "$work/fake.log" &
fake_pid=$!
if ! gdbus wait --address "$address" --timeout 30 net.reactivated.Fprint; then
  echo "run-with-fprint: the fake fprintd did not appear" >&2
  exit 1
fi

mkdir -p "$work/home" "$work/runtime" "$work/config" "$work/data" "$work/cache"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" \
  XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export VELMORA_TEST_FPRINT_BUS="$address" VELMORA_TEST_FPRINT_ACTIVATING_BUS="$activating_address"
# For the one case that checks the default connection is the system bus.
export DBUS_SYSTEM_BUS_ADDRESS="$address"
# No session bus: nothing in these tests may need one.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
export G_DEBUG=fatal-criticals GTK_A11Y=none NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY

if [ "$display" = 1 ]; then
  mkfifo "$work/display"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  if ! read -r number < "$work/display"; then
    echo "run-with-fprint: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$number" GDK_BACKEND=x11 GSK_RENDERER=cairo
else
  unset DISPLAY
fi

# In the background, so that a signal to this script ends the test at once.
"$@" &
test_pid=$!
wait "$test_pid"
status=$?
test_pid=
if [ "$status" != 0 ]; then
  echo "--- bus log" >&2
  cat "$work/bus.log" >&2
  echo "--- fake fprintd log" >&2
  cat "$work/fake.log" >&2
  if [ -f "$work/activated.log" ]; then
    echo "--- activated fake fprintd log" >&2
    cat "$work/activated.log" >&2
  fi
fi
exit "$status"
