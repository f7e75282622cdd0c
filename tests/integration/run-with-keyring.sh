#!/bin/bash
# Runs a test binary against a fresh gnome-keyring of its own:
#   run-with-keyring.sh [--without-keyring] TEST-BINARY [ARGS...]
# Everything lives under a temporary HOME, on a private session bus that can
# start only the keyring's prompter. So nothing touches the user's keyring, and
# a daemon the test stops stays stopped instead of being started again by the
# bus. With --without-keyring the bus has no secret service at all.
set -u
here=$(cd "$(dirname "$0")" && pwd)

keyring=yes
if [ "${1-}" = --without-keyring ]; then
  keyring=no
  shift
fi
if [ $# -lt 1 ]; then
  echo "usage: $0 [--without-keyring] TEST-BINARY [ARGS...]" >&2
  exit 2
fi

if [ -z "${VELMORA_TEST_BUS_DIR-}" ]; then
  tmp=$(mktemp -d) || exit 1
  mkdir -p "$tmp/home" "$tmp/run" "$tmp/data" "$tmp/config" "$tmp/services" || exit 1
  chmod 700 "$tmp/run"
  for name in org.gnome.keyring.SystemPrompter org.gnome.keyring.PrivatePrompter; do
    [ -f "/usr/share/dbus-1/services/$name.service" ] && cp "/usr/share/dbus-1/services/$name.service" "$tmp/services/"
  done
  cat >"$tmp/session.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>$here/../e2e/session-bus.conf</include>
  <servicedir>$tmp/services</servicedir>
</busconfig>
EOF
  export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config"
  export XDG_CACHE_HOME="$tmp/home/.cache" XDG_STATE_HOME="$tmp/home/.local/state"
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
  args=("$@")
  [ $keyring = no ] && args=(--without-keyring "$@")
  VELMORA_TEST_BUS_DIR="$tmp" dbus-run-session --config-file="$tmp/session.conf" -- "$0" "${args[@]}"
  status=$?
  rm -rf "$tmp"
  exit $status
fi

# On the private bus from here on.
unset VELMORA_TEST_BUS_DIR

# The process owning the secret service's name; the daemon forks away, and a
# test may stop it and start another.
owner() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets 2>/dev/null |
    sed -n 's/^(uint32 \([0-9]*\),)$/\1/p'
}

daemon=
if [ $keyring = yes ]; then
  export VELMORA_TEST_KEYRING_PASSWORD=velmora-test-keyring
  # --unlock creates the login keyring with this password when there is none.
  eval "$(printf '%s' "$VELMORA_TEST_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets)" || exit 1
  eval "$(gnome-keyring-daemon --start --components=secrets)" || exit 1
  export GNOME_KEYRING_CONTROL
  daemon=$(owner)
  if [ -z "$daemon" ]; then
    echo "$0: gnome-keyring did not register the secret service" >&2
    exit 1
  fi
fi

"$@"
status=$?

for pid in $daemon $(owner); do
  if kill "$pid" 2>/dev/null; then
    # Let it finish writing the keyring before the directory goes.
    timeout 10 tail --pid="$pid" -s 0.1 -f /dev/null
  fi
done
exit $status
