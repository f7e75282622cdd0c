#!/usr/bin/env bash
# Installs what building and testing Velmora desktop needs, from Debian's packages, when missing.
set -euo pipefail
build=(cmake ninja-build g++ pkg-config libglib2.0-dev libglib2.0-dev-bin libgtk-4-dev libwebkitgtk-6.0-dev
       libsoup-3.0-dev libadwaita-1-dev libsecret-1-dev libicu-dev locales nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev gettext
       libsimdjson-dev libjavascriptcoregtk-6.0-dev librsvg2-common)
test=(xvfb xfwm4 xdotool x11-utils wmctrl dbus dbus-x11 gnome-keyring xsettingsd
      python3 python3-pytest python3-gi python3-dbusmock desktop-file-utils libglib2.0-bin clang libclang-rt-14-dev imagemagick
      openssl util-linux mount hunspell-en-us at-spi2-core gir1.2-atspi-2.0 python3-pyatspi gsettings-desktop-schemas
      appstream man-db libgtk-4-bin dpkg-dev debhelper lintian eslint clang-format
      sway grim libwayland-dev libwayland-bin libxkbcommon-dev)
# What the benchmarks compare Velmora with, and the typing benchmark's keys and screen read-back.
bench=(chromium epiphany-browser python3-xlib)
want=("${build[@]}")
[ "${1:-}" = "--test" ] && want+=("${test[@]}")
[ "${1:-}" = "--bench" ] && want+=("${test[@]}" "${bench[@]}")
if [ "${1:-}" = "--test" ] || [ "${1:-}" = "--bench" ]; then
  # The Wayland tests' compositor refuses to run as root: under root it runs as this user.
  if [ "$(id -u)" -eq 0 ] && ! id velmora-compositor >/dev/null 2>&1; then
    useradd --system --no-create-home --shell /usr/sbin/nologin velmora-compositor
  fi
fi
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
