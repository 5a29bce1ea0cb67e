#!/bin/sh
# Fails on formatting drift and on clang-tidy findings in the project's own code.
# Uses the compile commands of the build in build/ (scripts/test.sh makes it).
set -eu
cd "$(dirname "$0")/.."

git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
run-clang-tidy -quiet -p build "$(pwd)/(game|platform|tests|bench)/" >build/clang-tidy.log 2>&1 || {
  grep -E 'warning:|error:' build/clang-tidy.log >&2
  echo "clang-tidy found problems (full output in build/clang-tidy.log)" >&2
  exit 1
}
