#!/bin/sh
# Builds the Debian package, installs it as a player would, runs the installed game to its title
# screen and removes the package again.
set -eu
cd "$(dirname "$0")/.."

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif sudo -n true 2>/dev/null; then
  as_root="sudo"
else
  echo "package test skipped: installing the package needs root or sudo" >&2
  exit 0
fi

cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build-deb -j "$(nproc)"
rm -f build-deb/porukami_*.deb
(cd build-deb && cpack -G DEB >/dev/null)
deb=$(ls build-deb/porukami_*.deb)
dpkg-deb -f "$deb" Depends

$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./$deb" >/dev/null
trap '$as_root apt-get remove -y -q porukami >/dev/null' EXIT
desktop-file-validate /usr/share/applications/porukami.desktop
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/porukami.desktop)
packaging/installed_game_test.sh "$exec_line"
