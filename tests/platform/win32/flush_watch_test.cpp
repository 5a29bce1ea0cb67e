/*
 * Replays flush results, each a success flag and a duration in nanoseconds, into a FlushWatch and
 * checks when it gives up. The table-driven test records a whole run and asks GaveUp once at the
 * end, while the last test looks at what Record returns for single flushes. Each case starts with
 * a fresh watch, because the run of flushes that did not wait is counted inside it.
 */
#include "flush_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// 16 ms, about one frame at 60 Hz, counts as a wait; the 0.02 ms of kAtOnce does not.
constexpr std::int64_t kWaited = 16'000'000;
constexpr std::int64_t kAtOnce = 20'000;

struct Flush {
  bool succeeded;
  std::int64_t took_ns;
};

struct WatchCase {
  const char* name;
  std::vector<Flush> flushes;
  bool gives_up;
};

class FlushWatchCases : public testing::TestWithParam<WatchCase> {};

TEST_P(FlushWatchCases, GivesUpOnlyAfterFiveFlushesInARowThatDidNotWait) {
  FlushWatch watch;
  // Only the state after the last flush matters here. In four_quick_then_one_wait eight flushes
  // are quick, but the wait in the middle restarts the count, so it never reaches five.
  for (const Flush& flush : GetParam().flushes) watch.Record(flush.succeeded, flush.took_ns);
  EXPECT_EQ(watch.GaveUp(), GetParam().gives_up);
}

INSTANTIATE_TEST_SUITE_P(Runs, FlushWatchCases,
                         testing::Values(WatchCase{"every_flush_waits", std::vector<Flush>(100, Flush{true, kWaited}),
                                                   false},
                                         // Wine: composition reported off or DwmFlush back in microseconds.
                                         WatchCase{"never_waits", std::vector<Flush>(5, Flush{true, kAtOnce}), true},
                                         WatchCase{"fails", std::vector<Flush>(5, Flush{false, kWaited}), true},
                                         WatchCase{"four_quick_then_one_wait",
                                                   {{true, kAtOnce},
                                                    {true, kAtOnce},
                                                    {true, kAtOnce},
                                                    {true, kAtOnce},
                                                    {true, kWaited},
                                                    {true, kAtOnce},
                                                    {true, kAtOnce},
                                                    {true, kAtOnce},
                                                    {true, kAtOnce}},
                                                   false},
                                         WatchCase{"just_under_a_millisecond",
                                                   std::vector<Flush>(5, Flush{true, FlushWatch::kQuickNs - 1}), true}),
                         [](const testing::TestParamInfo<WatchCase>& info) { return info.param.name; });

TEST(FlushWatch, AFlushIsPacedOnlyWhenItWaited) {
  FlushWatch watch;
  EXPECT_TRUE(watch.Record(true, kWaited));
  EXPECT_FALSE(watch.Record(true, kAtOnce));
  // A failed flush is not paced, however long it took.
  EXPECT_FALSE(watch.Record(false, kWaited));
}

}  // namespace
