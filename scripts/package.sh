#!/usr/bin/env bash
# Builds the Debian package from a copy of the tree in build-deb/ (where dpkg-buildpackage leaves
# velmora_<version>_amd64.deb), checks it and the source package with lintian, and runs the installed-application
# end-to-end tests against its files unpacked into a scratch root.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-deb
version=$(dpkg-parsechangelog -S Version)
rm -rf "$out"
mkdir -p "$out/src"
# The tree as git sees it, uncommitted changes included; no build trees.
git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$out/src"
# The source package first, from the clean copy, linted as the binary one is below.
(cd "$out" && dpkg-source -b src >/dev/null)
lintian --fail-on error,warning --info "$out/velmora_${version}.dsc"
if ! (cd "$out/src" && dpkg-buildpackage -us -uc -b -jauto) >"$out/build.log" 2>&1; then
  tail -n 40 "$out/build.log"
  echo "dpkg-buildpackage failed: the whole log is $out/build.log"
  exit 1
fi
deb="$out/velmora_${version}_amd64.deb"
dpkg-deb --info "$deb" | sed -n '/Depends\|Recommends/p'
lintian --fail-on error,warning --info "$out/velmora_${version}_amd64.changes"
dpkg-deb -x "$deb" "$out/root"
VELMORA_INSTALLED_ROOT="$PWD/$out/root" /usr/bin/python3 -m pytest tests/e2e/test_installed.py -q -p no:cacheprovider \
  -k "lays_down or same_application or finds_its or speaks or over_the_bus"
