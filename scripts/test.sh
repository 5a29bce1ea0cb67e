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
# One real window at a time: the timings these tests check are the game's, not a busy machine's.
ctest --test-dir build --output-on-failure -L 'e2e|faults'
scripts/test-windows.sh
