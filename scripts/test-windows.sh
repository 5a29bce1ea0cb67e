#!/bin/bash
# Builds the Windows game, its zip and its tests with MinGW-w64 in build-win/ and runs them under
# Wine: the unit tests, then the real-window checks of porukami.exe, one at a time, each on an X
# server of its own. Takes about seven minutes from nothing on two cores, three once built.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=ON >/dev/null
cmake --build build-win -j "$(nproc)"
(cd build-win && cpack -G ZIP >/dev/null)
exe=build-win/porukami.exe
zip=build-win/porukami-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-win/CMakeCache.txt)-win64.zip

echo "== the exe and the zip"
# Only DLLs that come with Windows: nothing is to be shipped beside the exe.
for dll in $(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print tolower($3) }'); do
  case "$dll" in
    kernel32.dll | user32.dll | gdi32.dll | imm32.dll | dwmapi.dll | winmm.dll | msvcrt.dll) ;;
    *)
      echo "porukami.exe needs $dll, which Windows does not ship" >&2
      exit 1
      ;;
  esac
done
# A GUI program with its manifest and version resource.
/usr/bin/python3 tests/windows/exe_resources_test.py "$exe" LICENSE
listing=$(unzip -Z1 "$zip")
for file in porukami.exe how-to-play.txt LICENSE.txt; do
  grep -q "/$file\$" <<<"$listing" || { echo "$zip lacks $file" >&2; exit 1; }
done
echo "$zip: $(wc -c <"$exe") bytes of exe before stripping; imports $(x86_64-w64-mingw32-objdump -p "$exe" |
  awk '/DLL Name:/ { printf "%s ", $3 }')"

work=$(mktemp -d /tmp/porukami-windows.XXXXXX)
export WINEDEBUG=-all
# One prefix for the whole run: making one takes seconds.
export PORUKAMI_WINEPREFIX=$work/wineprefix
finish() {
  WINEPREFIX=$PORUKAMI_WINEPREFIX wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
WINEPREFIX=$PORUKAMI_WINEPREFIX WINEDLLOVERRIDES="mscoree=;mshtml=" wineboot -i >"$work/wineboot.log" 2>&1 ||
  { cat "$work/wineboot.log" >&2; exit 1; }

echo "== unit tests under Wine"
WINEPREFIX=$PORUKAMI_WINEPREFIX ctest --test-dir build-win --output-on-failure
WINEPREFIX=$PORUKAMI_WINEPREFIX wineserver -k 2>/dev/null || true

echo "== real-window tests under Wine"
# Each runs once, on an X server of its own; a failing one keeps its evidence here.
evidence=build-win/test-evidence
export PORUKAMI_SEND_DISPLAY_CHANGE=$PWD/build-win/tests/windows/send_display_change.exe
failed=()
for test in tests/windows/window tests/windows/keys tests/e2e/play tests/e2e/single_copy tests/e2e/pause \
  tests/e2e/paused_repaint tests/windows/display_change tests/windows/files tests/e2e/no_display; do
  name=${test##*/}
  start=$(date +%s)
  if /usr/bin/python3 "${test}_test.py" --evidence "$evidence/$name" wine "$exe" >"$work/$name.out" 2>&1; then
    echo "pass $name ($(($(date +%s) - start)) s)"
  else
    echo "FAIL $name ($(($(date +%s) - start)) s):"
    sed 's/^/    /' "$work/$name.out"
    failed+=("$name")
  fi
done

if ((${#failed[@]})); then
  echo "Windows real-window failures: ${failed[*]}" >&2
  exit 1
fi
echo "Windows build: all passed"
