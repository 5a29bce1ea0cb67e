#!/bin/sh
# Builds the web build with its tests and runs them: the unit tests under node, then the page in
# chromium (the title test compares with the Linux build in build/, which scripts/test.sh makes).
set -eu
cd "$(dirname "$0")/.."

scripts/build-web.sh --tests
ctest --test-dir build-web --output-on-failure -j 2
