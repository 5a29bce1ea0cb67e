// A display's refresh period from the rate Windows' display configuration gives as a fraction
// (60000/1001 for 59.94 Hz). Knows no system, so that a test can check it where no display gives
// such a rate (Wine gives 0/1).
#pragma once

#include <cstdint>

// The period in nanoseconds of `numerator`/`denominator` hertz; 0 where that is no rate above
// 1 Hz (0/1 and 1/1 stand for a rate nobody knows).
constexpr std::int64_t PeriodOfRateNs(std::uint32_t numerator, std::uint32_t denominator) {
  if (denominator == 0 || numerator <= denominator) return 0;
  return static_cast<std::int64_t>(denominator) * 1'000'000'000 / numerator;
}
