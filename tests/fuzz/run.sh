#!/bin/sh
# Runs each libFuzzer target of a fuzz build for a bounded time, starting from its checked-in
# corpus, and prints how many inputs each ran. A crash is saved under BUILD/fuzz-crashes/;
# once understood and fixed, copy it into tests/fuzz/corpus/TARGET/ as a regression case, since
# every run starts by replaying the whole corpus.
# Usage: tests/fuzz/run.sh BUILD_DIR SECONDS_PER_TARGET
set -eu
build=$(realpath "$1")
seconds=$2
source_dir=$(realpath "$(dirname "$0")")
scratch=$(mktemp -d)
mkdir -p "$build/fuzz-crashes"
export LSAN_OPTIONS="suppressions=$source_dir/lsan.supp"

# The text target draws into a real window: an X server of its own, on a display it picks.
mkfifo "$scratch/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/displayfd" >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; rm -rf "$scratch"' EXIT
read -r display <"$scratch/displayfd"
export DISPLAY=":$display"

# The targets run side by side, each on a core of its own, for the same time as one alone.
fuzzers=""
for target in game_step text; do
  mkdir -p "$scratch/$target/new" "$scratch/$target/cwd"
  # New inputs go to the scratch directory; the checked-in corpus is only read.
  # The text target starts the platform: its Log.txt goes to a scratch directory.
  (cd "$scratch/$target/cwd" && \
    "$build/tests/fuzz/${target}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-crashes/$target-" "$scratch/$target/new" "$source_dir/corpus/$target" \
    >"$scratch/$target/log" 2>&1; echo $? >"$scratch/$target/status") &
  fuzzers="$fuzzers $!"
done
# shellcheck disable=SC2086 # one word per process
wait $fuzzers
for target in game_step text; do
  if [ "$(cat "$scratch/$target/status")" != 0 ]; then
    cat "$scratch/$target/log" >&2
    echo "fuzz: $target FAILED; the input is in $build/fuzz-crashes/" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$target/log")
  echo "fuzz: $target: $runs inputs in $seconds s, no fault"
done
