// The monotonic clock and absolute-deadline sleep the pacer runs on, with no other dependency, so
// the bench's bare loops pace exactly as the layer does.
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "clock.h"

std::int64_t MonotonicNowNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void SleepUntilNs(std::int64_t deadline_ns) {
#if defined(__APPLE__)
  // No absolute-deadline sleep here; the deadline is still absolute, so the rate does not drift.
  const std::int64_t left_ns = deadline_ns - MonotonicNowNs();
  if (left_ns > 0) {
    timespec left{static_cast<time_t>(left_ns / 1'000'000'000), static_cast<long>(left_ns % 1'000'000'000)};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
#else
  timespec deadline;
  deadline.tv_sec = static_cast<time_t>(deadline_ns / 1'000'000'000);
  deadline.tv_nsec = static_cast<long>(deadline_ns % 1'000'000'000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
#endif
}
