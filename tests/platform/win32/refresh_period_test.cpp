/*
 * Checks that a refresh rate given as a fraction in hertz becomes a frame period in whole
 * nanoseconds, rounded down, or 0 when the rate is unusable.
 */
#include "refresh_period.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct RateCase {
  const char* name;
  std::uint32_t numerator;
  std::uint32_t denominator;
  std::int64_t period_ns;
};

class RefreshPeriodCases : public testing::TestWithParam<RateCase> {};

TEST_P(RefreshPeriodCases, ComeFromTheExactRate) {
  EXPECT_EQ(PeriodOfRateNs(GetParam().numerator, GetParam().denominator), GetParam().period_ns);
}

// The period is 1'000'000'000 * denominator / numerator: 60000/1001 gives 16'683'333.3, cut to
// 16'683'333. For the pixel clock case the product is about 2.5e15, which needs 64 bits. 1/1 gives
// 0, not a period of one second.
INSTANTIATE_TEST_SUITE_P(Rates, RefreshPeriodCases,
                         testing::Values(RateCase{"ntsc_59_94", 60000, 1001, 16'683'333},
                                         RateCase{"whole_60", 60, 1, 16'666'666},
                                         // Drivers give the pixel clock over the pixels a frame.
                                         RateCase{"from_the_pixel_clock", 148'500'000, 2'475'000, 16'666'666},
                                         RateCase{"high_144", 144, 1, 6'944'444},
                                         // Wine gives 0/1; some drivers 1/1 for their default rate.
                                         RateCase{"unknown", 0, 1, 0}, RateCase{"default", 1, 1, 0},
                                         RateCase{"no_denominator", 60, 0, 0}),
                         [](const testing::TestParamInfo<RateCase>& info) { return info.param.name; });

}  // namespace
