#!/bin/sh
# Installs the Debian packages that porukami needs and this machine lacks.
# Usage: scripts/install-deps.sh play|package|web|test (the tests build the bench and the web
# build too, so test covers them)
set -eu

play="g++ cmake make pkg-config libsdl2-dev libsdl2-ttf-dev libfontconfig-dev libfreetype-dev libx11-dev libxcb1-dev libxcb-present-dev libxcb-randr0-dev libxcb-xkb-dev libwayland-dev libwayland-bin wayland-protocols fonts-ipafont-gothic"
package="$play dpkg-dev file librsvg2-bin"
# The browser build: Emscripten, the host tool's SDL2_ttf, the pinned face; chromium, Xvfb and
# GoogleTest's sources to test it.
web="g++ cmake make pkg-config libsdl2-dev libsdl2-ttf-dev libfontconfig-dev emscripten fonts-vlgothic googletest chromium python3-websocket python3-numpy python3-xlib xvfb openbox xdotool"
test="$package $web git lintian appstream man-db libgtest-dev libx11-dev python3-xlib python3-numpy xvfb x11-xserver-utils xdotool imagemagick openbox procps unzip clang libclang-rt-14-dev valgrind desktop-file-utils clang-format clang-tidy shellcheck googletest g++-mingw-w64-x86-64-posix wine wine64 libbenchmark-dev libxext-dev libxdamage-dev strace sway xwayland grim libxkbcommon-tools"

case "${1:-}" in
  play) wanted=$play ;;
  package) wanted=$package ;;
  web) wanted=$web ;;
  test) wanted=$test ;;
  *) echo "usage: $0 play|package|web|test" >&2; exit 2 ;;
esac

# The missing packages become the positional parameters.
set --
for package in $wanted; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || set -- "$@" "$package"
done
[ $# -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  as_root="cannot"
fi

echo "Installing: $*"
if [ "$as_root" = cannot ] || ! command -v apt-get >/dev/null 2>&1 ||
  ! { $as_root apt-get update -q &&
      $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$@"; }; then
  echo "porukami: could not install the missing packages; as root, run:" >&2
  echo "  apt-get update && apt-get install -y $*" >&2
  exit 1
fi
