#!/bin/sh
# Installs what is missing and builds the game for the browser into build-web/: the page in
# build-web/site/ and build-web/porukami-<version>-web.zip. With --tests, the web tests too.
set -eu
cd "$(dirname "$0")/.."

# The one face the glyph table is rendered from (fonts-vlgothic): its licence lets a program
# carry its glyphs, and ships in the zip.
face=/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf
testing=OFF
[ "${1:-}" = --tests ] && testing=ON

scripts/install-deps.sh web
[ -f "$face" ] || { echo "porukami: $face is missing (apt-get install fonts-vlgothic)" >&2; exit 1; }

# The glyph table, rendered by a host tool with the Linux build's text settings.
cmake -S platform/web/glyph_tool -B build-web/glyph-tool -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web/glyph-tool -j 2 >/dev/null
build-web/glyph-tool/render_glyph_table "$face" build-web/glyph_table.cpp 16 32

# emcc needs Debian's own node modules where another node comes first on the PATH; the tests
# run under plain node, which takes no --experimental-wasm-threads.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING="$testing" \
  -DPORUKAMI_GLYPH_TABLE="$PWD/build-web/glyph_table.cpp" -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" >/dev/null
cmake --build build-web -j 2
echo "porukami: the page is in build-web/site/, the zip is build-web/porukami-$(sed -n 's/^project(porukami VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)-web.zip"
