/*
 * Checks the arithmetic that spaces frames evenly and the statistics kept on the intervals between
 * them. Times are plain nanosecond counts passed in by the tests, so no clock is read and nothing
 * sleeps. The pacer carries its schedule from one call to the next, so the calls within a test
 * must stay in order. The statistics take either the moments frames were shown, from which they
 * derive intervals, or intervals directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "frame_stats.h"
#include "vblank_pacer.h"

namespace {

// One frame at 60 Hz, in nanoseconds.
constexpr std::int64_t kPeriod = 16'666'667;

TEST(FramePacer, ShowsTheFirstFrameAtOnceAndThenOnePerPeriod) {
  FramePacer pacer(kPeriod);
  // Not zero, so the schedule has to begin at the first frame's own time.
  const std::int64_t start = 5'000'000'000;
  EXPECT_EQ(pacer.DeadlineFor(start), start);
  // Work takes a little of each period; the deadlines stay on the grid.
  EXPECT_EQ(pacer.DeadlineFor(start + 1'000'000), start + kPeriod);
  EXPECT_EQ(pacer.DeadlineFor(start + kPeriod + 2'000'000), start + 2 * kPeriod);
}

TEST(FramePacer, AFrameALittleLateKeepsTheSchedule) {
  FramePacer pacer(kPeriod);
  pacer.DeadlineFor(0);
  // Woken 4 ms late: shown at once (its deadline has passed), and the next one stays on the grid.
  EXPECT_EQ(pacer.DeadlineFor(kPeriod + 4'000'000), kPeriod);
  // Counted from the missed deadline, not from the late wake-up, which would give 2 * kPeriod + 4
  // ms.
  EXPECT_EQ(pacer.DeadlineFor(kPeriod + 5'000'000), 2 * kPeriod);
}

TEST(FramePacer, AStallMovesTheScheduleInsteadOfCatchingUp) {
  FramePacer pacer(kPeriod);
  pacer.DeadlineFor(0);
  // The odd 123 ns puts this off the old grid, so rounding to it would be noticed.
  const std::int64_t after_stall = 10 * kPeriod + 123;
  EXPECT_EQ(pacer.DeadlineFor(after_stall), after_stall);
  EXPECT_EQ(pacer.DeadlineFor(after_stall + 1'000'000), after_stall + kPeriod);
  EXPECT_EQ(pacer.DeadlineFor(after_stall + kPeriod + 1'000'000), after_stall + 2 * kPeriod);
}

TEST(FramePacer, WakeUpJitterDoesNotMakeTheRateDrift) {
  FramePacer pacer(kPeriod);
  std::mt19937 random(7);
  std::uniform_int_distribution<std::int64_t> late(0, 6'000'000);
  std::int64_t now = 0;
  std::int64_t first_shown = 0;
  std::int64_t last_shown = 0;
  constexpr int kFrames = 1000;
  // One frame more than kFrames, to get kFrames intervals. Lateness and work come to at most 6.3
  // ms, under a period, so the schedule never has to move. Lateness at the two ends shifts the
  // mean by at most 6 µs, within the tolerance of about 17 µs; were it to add up, the mean would
  // grow by about 3 ms.
  for (int frame = 0; frame <= kFrames; ++frame) {
    const std::int64_t deadline = pacer.DeadlineFor(now);
    const std::int64_t shown = std::max(now, deadline) + late(random);
    if (frame == 0) first_shown = shown;
    last_shown = shown;
    now = shown + 300'000;  // the frame's own work
  }
  const double mean = static_cast<double>(last_shown - first_shown) / kFrames;
  EXPECT_NEAR(mean, kPeriod, kPeriod * 0.001);
}

TEST(FrameStats, CountsEveryFrameButNoIntervalAcrossABreak) {
  FrameStats stats(kPeriod);
  stats.Shown(5 * kPeriod);
  stats.Shown(6 * kPeriod);
  stats.Break();  // minimized for a while
  stats.Shown(60 * kPeriod);
  stats.Shown(61 * kPeriod);
  // Four frames but two intervals, as the 54 periods across the break are left out.
  EXPECT_EQ(stats.frames(), 4);
  EXPECT_EQ(stats.interval_count(), 2);
  EXPECT_DOUBLE_EQ(stats.MaxIntervalMs(), kPeriod / 1e6);
}

TEST(FrameStats, SumsUpIntervals) {
  FrameStats stats(kPeriod);
  for (int i = 0; i < 98; ++i) stats.AddInterval(16'650'000);
  stats.AddInterval(20'000'000);
  stats.AddInterval(250'000'000);  // past the last bin
  EXPECT_EQ(stats.interval_count(), 100);
  EXPECT_NEAR(stats.MeanIntervalMs(), (98 * 16.65 + 20.0 + 250.0) / 100, 1e-9);
  // Fractions are answered with the upper edge of a 0.1 ms bin: 16.65 gives 16.7, and 20.0 falls
  // into the bin ending at 20.1. The 98th of 100 intervals is still 16.65, the 99th is 20.0, and
  // the 250 ms one is reported as 100.0, although the mean counts it in full.
  EXPECT_DOUBLE_EQ(stats.IntervalAtFractionMs(0.01), 16.7);
  EXPECT_DOUBLE_EQ(stats.IntervalAtFractionMs(0.98), 16.7);
  EXPECT_DOUBLE_EQ(stats.IntervalAtFractionMs(0.99), 20.1);
  EXPECT_DOUBLE_EQ(stats.IntervalAtFractionMs(1.0), 100.0);
}

TEST(FrameStats, IsZeroWithoutIntervals) {
  FrameStats stats(kPeriod);
  EXPECT_EQ(stats.MeanIntervalMs(), 0.0);
  EXPECT_EQ(stats.IntervalAtFractionMs(0.99), 0.0);
  EXPECT_EQ(stats.MaxIntervalMs(), 0.0);
  EXPECT_EQ(stats.late_count(), 0);
  EXPECT_EQ(stats.SteadyMeanIntervalMs(), 0.0);
}

TEST(FrameStats, CountsThoseOverOneAndAHalfPeriodsAndLeavesThemAndTheNextOutOfTheSteadyMean) {
  FrameStats stats(kPeriod);
  stats.AddInterval(kPeriod);
  stats.AddInterval(kPeriod * 3 / 2);  // exactly 1.5 periods is not late
  stats.AddInterval(kPeriod * 3 / 2 + 2);
  stats.AddInterval(250'000'123);          // past the last bin, still exact
  // Short because it makes up for the late one before it, so it would pull the steady mean down.
  stats.AddInterval(kPeriod - 3'000'000);  // back onto the schedule
  stats.AddInterval(kPeriod + 1'000'000);
  EXPECT_EQ(stats.late_count(), 2);
  EXPECT_DOUBLE_EQ(stats.MaxIntervalMs(), 250.000123);
  // Late, late again, and the one right after: none of them steady.
  EXPECT_EQ(stats.steady_count(), 3);
  // The first, second and last intervals.
  const std::int64_t steady_sum = kPeriod + kPeriod * 3 / 2 + kPeriod + 1'000'000;
  EXPECT_NEAR(stats.SteadyMeanIntervalMs(), static_cast<double>(steady_sum) / 3 / 1e6, 1e-9);
}

}  // namespace
