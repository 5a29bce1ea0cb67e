#!/bin/sh
# Installs what is missing (test tools included), builds porukami and runs every test.
set -eu
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
cmake -S . -B build -DBUILD_TESTING=ON -DPORUKAMI_BENCH=ON >/dev/null
cmake --build build -j "$(nproc)"
scripts/lint.sh
scripts/test-sanitizers.sh
scripts/test-package.sh
ctest --test-dir build --output-on-failure -j "$(nproc)" -LE 'e2e|faults'
# Two real windows at a time, each on an X server and lock of its own: the bounds these tests
# check come from what the game reports. Those that must run alone are marked so.
ctest --test-dir build --output-on-failure -j 2 -L 'e2e|faults'
scripts/test-windows.sh
scripts/test-web.sh
