// The least a program that wakes at 60 Hz can cost: a bare loop on the clock and pacer of the
// game's layer, with no window and no X connection. Runs for the given seconds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "backend.h"
#include "vblank_pacer.h"

int main(int argc, char** argv) {
  const double seconds = argc == 2 ? std::strtod(argv[1], nullptr) : 0;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: %s SECONDS\n", argv[0]);
    return 2;
  }
  const auto run_ns = static_cast<std::int64_t>(seconds * 1e9);
  FramePacer pacer(1'000'000'000 / 60);
  const std::int64_t start_ns = MonotonicNowNs();
  while (MonotonicNowNs() - start_ns < run_ns) {
    SleepUntilNs(pacer.DeadlineFor(MonotonicNowNs()));
  }
  return 0;
}
