// Intervals between presented frames, gathered without allocating, summed up at shutdown.
#pragma once

#include <cstdint>

class FrameStats {
 public:
  static constexpr std::int64_t kBinWidthNs = 100'000;
  // The last bin takes every interval from (kBinCount - 1) bin widths on.
  static constexpr int kBinCount = 1000;

  void AddInterval(std::int64_t interval_ns);

  std::int64_t interval_count() const { return interval_count_; }
  double MeanIntervalMs() const;
  // Upper edge of the bin holding the interval at `fraction` (0..1] of the sorted intervals.
  double IntervalAtFractionMs(double fraction) const;

 private:
  std::uint32_t bins_[kBinCount] = {};
  std::int64_t interval_count_ = 0;
  std::int64_t interval_sum_ns_ = 0;
};
