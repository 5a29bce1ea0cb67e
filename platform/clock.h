// The monotonic clock the pacer runs on; one implementation per system.
#pragma once

#include <cstdint>

std::int64_t MonotonicNowNs();

// Sleeps until the monotonic clock reaches `deadline_ns`, without spinning.
void SleepUntilNs(std::int64_t deadline_ns);
