#!/bin/sh
# Installs the Debian packages that porukami needs and this machine lacks.
# Usage: scripts/install-deps.sh play|package|test|bench
set -eu

play="g++ cmake make pkg-config libsdl2-dev libsdl2-ttf-dev libfontconfig-dev libfreetype-dev fonts-ipafont-gothic"
package="$play dpkg-dev file librsvg2-bin"
test="$package lintian appstream man-db libgtest-dev libx11-dev python3-xlib python3-numpy xvfb xdotool imagemagick x11-utils openbox procps unzip clang libclang-rt-14-dev valgrind desktop-file-utils clang-format clang-tidy googletest g++-mingw-w64-x86-64-posix wine wine64"
bench="$test libbenchmark-dev libxext-dev libxdamage-dev"

case "${1:-}" in
  play) wanted=$play ;;
  package) wanted=$package ;;
  test) wanted=$test ;;
  bench) wanted=$bench ;;
  *) echo "usage: $0 play|package|test|bench" >&2; exit 2 ;;
esac

missing=""
for package in $wanted; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  as_root="cannot"
fi

echo "Installing:$missing"
if [ "$as_root" = cannot ] || ! command -v apt-get >/dev/null 2>&1 ||
  ! { $as_root apt-get update -q &&
      $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing; }; then
  echo "porukami: could not install the missing packages; as root, run:" >&2
  echo "  apt-get update && apt-get install -y$missing" >&2
  exit 1
fi
