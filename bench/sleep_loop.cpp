// The least a program that wakes at 60 Hz can cost: a bare loop on absolute deadlines of the
// same pacer as the game's layer, with no window and no X connection. Runs for the given seconds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "frame_pacer.h"

namespace {

std::int64_t MonotonicNowNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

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
    const std::int64_t deadline_ns = pacer.DeadlineFor(MonotonicNowNs());
    const timespec deadline{static_cast<time_t>(deadline_ns / 1'000'000'000),
                            static_cast<long>(deadline_ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
    }
  }
  return 0;
}
