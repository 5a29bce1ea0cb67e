#!/bin/sh
# Installs what is missing, builds porukami and starts it.
set -eu
cd "$(dirname "$0")/.."

scripts/install-deps.sh play
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j "$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "porukami: no display; to try it without one: Xvfb :99 & DISPLAY=:99 build/porukami" >&2
  exit 1
fi
# The game keeps its Log.txt in the directory it runs in: build/, which git ignores.
cd build
exec ./porukami
