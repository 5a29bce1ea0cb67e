#!/bin/sh
# The unit and replay suites, a 10^7-frame soak and a real game in a window forced smaller than
# its drawing area under AddressSanitizer and UndefinedBehaviorSanitizer, then the libFuzzer
# targets for a bounded time. Any sanitizer report stops the run with a nonzero status. Builds
# with clang in build-asan/ and build-fuzz/.
set -eu
cd "$(dirname "$0")/.."

sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1

cmake -S . -B build-asan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$sanitizers" >/dev/null
cmake --build build-asan -j "$(nproc)" --target game_tests platform_tests porukami_soak porukami x_probe
build-asan/tests/game_tests --gtest_brief=1
build-asan/tests/platform/platform_tests --gtest_brief=1
build-asan/tests/soak/porukami_soak 10000000
# Exit status 77: the X tools are missing, and the end-to-end test skips.
status=0
LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan.supp:print_suppressions=0" X_PROBE=build-asan/tests/e2e/x_probe \
  bash tests/e2e/shrunk_window_test.sh build-asan/porukami || status=$?
[ "$status" = 0 ] || [ "$status" = 77 ] || exit "$status"

# Coverage-guided: the code under test is instrumented too.
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$sanitizers -fsanitize=fuzzer-no-link" >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target game_step_fuzzer text_fuzzer
tests/fuzz/run.sh build-fuzz 40
