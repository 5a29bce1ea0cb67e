#!/bin/sh
# Fails on formatting drift, on clang-tidy findings in the project's own code and on shellcheck
# findings in its shell scripts. clang-tidy reads the compile commands of a clang configuration
# in build-lint/ (configured here, never built): only clang builds the fuzz targets.
set -eu
cd "$(dirname "$0")/.."

git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

cmake -S . -B build-lint -DCMAKE_CXX_COMPILER=clang++ -DBUILD_TESTING=ON -DPORUKAMI_BENCH=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
run-clang-tidy -quiet -p build-lint "$(pwd)/(game|platform|tests|bench)/" >build-lint/clang-tidy.log 2>&1 || {
  grep -E 'warning:|error:' build-lint/clang-tidy.log >&2
  echo "clang-tidy found problems (full output in build-lint/clang-tidy.log)" >&2
  exit 1
}

# Every tracked shell script, known by its name or by its #! line.
git ls-files | while read -r file; do
  [ -f "$file" ] || continue
  case $file in
    *.sh) echo "$file" ;;
    *) head -n 1 "$file" | grep -qE '^#!.*[/ ](ba|da)?sh( |$)' && echo "$file" ;;
  esac
done | xargs shellcheck --external-sources --source-path=SCRIPTDIR
