// The presented frames of one run and the intervals between them, gathered without allocating,
// summed up in Log.txt at shutdown.
#pragma once

#include <cstdint>

class FrameStats {
 public:
  static constexpr std::int64_t kBinWidthNs = 100'000;
  // The last bin takes every interval from (kBinCount - 1) bin widths on.
  static constexpr int kBinCount = 1000;

  // An interval over 1.5 periods of `period_ns` counts as late: a frame was missed. So does one
  // whose frame was `held_up`, shown over half a period after the time it was given: the
  // schedule goes on from it, so the time lost is in no later interval.
  explicit FrameStats(std::int64_t period_ns) : late_after_ns_(period_ns + period_ns / 2) {}

  // A frame was shown at `shown_ns`.
  void Shown(std::int64_t shown_ns, bool held_up) {
    if (last_shown_ns_ != 0) AddInterval(shown_ns - last_shown_ns_, held_up);
    last_shown_ns_ = shown_ns;
    ++frames_;
  }
  // Nothing was shown for a while (minimized or held): that time is no frame interval.
  void Break() { last_shown_ns_ = 0; }
  void AddInterval(std::int64_t interval_ns, bool held_up);

  std::int64_t frames() const { return frames_; }

  std::int64_t interval_count() const { return interval_count_; }
  std::int64_t late_count() const { return late_count_; }
  double MaxIntervalMs() const { return static_cast<double>(max_interval_ns_) / 1e6; }
  double MeanIntervalMs() const;
  // The intervals neither late nor right after a late one, and their mean: the pacing's own
  // rate, whatever held the process up. The frame after a late one goes back onto the schedule
  // (the next blank comes sooner than a period after the late frame).
  std::int64_t steady_count() const { return steady_count_; }
  double SteadyMeanIntervalMs() const;
  // Upper edge of the bin holding the interval at `fraction` (0..1] of the sorted intervals.
  double IntervalAtFractionMs(double fraction) const;

 private:
  std::int64_t frames_ = 0;
  std::int64_t last_shown_ns_ = 0;
  std::uint32_t bins_[kBinCount] = {};
  std::int64_t interval_count_ = 0;
  std::int64_t interval_sum_ns_ = 0;
  std::int64_t max_interval_ns_ = 0;
  std::int64_t late_after_ns_;
  std::int64_t late_count_ = 0;
  bool after_late_ = false;
  std::int64_t steady_count_ = 0;
  std::int64_t steady_sum_ns_ = 0;
};
