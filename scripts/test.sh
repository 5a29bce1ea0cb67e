#!/bin/sh
# Installs what is missing (test tools included), builds porukami and runs every test.
set -eu
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
cmake -S . -B build -DBUILD_TESTING=ON >/dev/null
cmake --build build -j "$(nproc)"
scripts/test-sanitizers.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
