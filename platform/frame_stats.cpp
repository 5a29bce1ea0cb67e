/*
 * Sorts frame intervals into a fixed histogram beside running sums, so that means and percentiles
 * need no list of intervals.
 */
#include "frame_stats.h"

#include <cmath>

void FrameStats::AddInterval(std::int64_t interval_ns, bool held_up) {
  if (interval_ns < 0) interval_ns = 0;
  std::int64_t bin = interval_ns / kBinWidthNs;
  if (bin >= kBinCount) bin = kBinCount - 1;
  ++bins_[bin];
  ++interval_count_;
  interval_sum_ns_ += interval_ns;
  if (interval_ns > max_interval_ns_) max_interval_ns_ = interval_ns;
  // With a period of 16,666,667 ns, an interval is late above 25 ms. The one following a late
  // interval enters no steady sum, even when it is on time.
  const bool late = held_up || interval_ns > late_after_ns_;
  if (late) {
    ++late_count_;
  } else if (!after_late_) {
    ++steady_count_;
    steady_sum_ns_ += interval_ns;
  }
  after_late_ = late;
}

double FrameStats::MeanIntervalMs() const {
  if (interval_count_ == 0) return 0.0;
  return static_cast<double>(interval_sum_ns_) / static_cast<double>(interval_count_) / 1e6;
}

double FrameStats::SteadyMeanIntervalMs() const {
  if (steady_count_ == 0) return 0.0;
  return static_cast<double>(steady_sum_ns_) / static_cast<double>(steady_count_) / 1e6;
}

double FrameStats::IntervalAtFractionMs(double fraction) const {
  if (interval_count_ == 0) return 0.0;
  // The rank counts from 1: fraction 0.5 of 5 intervals gives rank 3.
  const auto rank = static_cast<std::int64_t>(std::ceil(fraction * static_cast<double>(interval_count_)));
  const std::int64_t wanted = rank < 1 ? 1 : rank;
  std::int64_t seen = 0;
  int bin = 0;
  // The last bin is reached by running out of the others, so an interval of 99.9 ms or more reads
  // as 100 ms.
  for (; bin < kBinCount - 1; ++bin) {
    seen += bins_[bin];
    if (seen >= wanted) break;
  }
  return static_cast<double>((bin + 1) * kBinWidthNs) / 1e6;
}
