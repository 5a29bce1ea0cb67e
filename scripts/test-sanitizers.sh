#!/bin/sh
# The unit and replay suites, the SDL layer on a real window, a 10^7-frame soak and a real game
# in a window forced smaller than its drawing area under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the libFuzzer targets for a bounded time. Any sanitizer report
# stops the run with a nonzero status. Builds all of it with clang in one tree, build-asan/.
set -eu
cd "$(dirname "$0")/.."

# Coverage-guided fuzzing needs the code under test instrumented; the rest of the tree shares
# those objects rather than building them twice.
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -fsanitize=fuzzer-no-link"
# handle_abort: a step stopped by bounded below prints the stack it was stuck in.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:handle_abort=1 UBSAN_OPTIONS=print_stacktrace=1
leaks="suppressions=$PWD/tests/fuzz/lsan.supp:print_suppressions=0"

# Runs "$@" for at most $1 seconds, far above what it takes: one that hangs fails the run there,
# with its stack, and holds up no more than that.
bounded() {
  limit=$1
  shift
  echo "== $*"
  timeout -s ABRT -k 10 "$limit" "$@"
}

cmake -S . -B build-asan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$sanitizers" >/dev/null
cmake --build build-asan -j "$(nproc)" --target game_tests layer_tests platform_tests platform_window_tests \
  porukami_soak porukami game_step_fuzzer text_fuzzer
bounded 120 build-asan/tests/game_tests --gtest_brief=1
bounded 120 build-asan/tests/platform/layer_tests --gtest_brief=1
bounded 120 build-asan/tests/platform/platform_tests --gtest_brief=1
# It starts the platform, whose Log.txt goes to the working directory.
(cd build-asan/tests/platform && LSAN_OPTIONS=$leaks bounded 300 ./platform_window_tests --gtest_brief=1)
bounded 900 build-asan/tests/soak/porukami_soak 10000000
# Exit status 77: the X tools are missing, and the end-to-end test skips. The harness bounds its
# own waits; SIGTERM lets it keep its evidence.
status=0
echo "== the game in a shrunk window"
LSAN_OPTIONS=$leaks timeout -k 10 600 /usr/bin/python3 tests/e2e/shrunk_window_test.py \
  --evidence build-asan/test-evidence/e2e_shrunk_window build-asan/porukami || status=$?
[ "$status" = 0 ] || [ "$status" = 77 ] || exit "$status"

tests/fuzz/run.sh build-asan 40
