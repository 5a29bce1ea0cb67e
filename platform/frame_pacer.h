// The presentation schedule of a display without vsync: one frame per refresh period on
// absolute deadlines, so that waking late now and then does not make the rate drift.
#pragma once

#include <cstdint>

class FramePacer {
 public:
  explicit FramePacer(std::int64_t period_ns) : period_ns_(period_ns) {}

  // When the frame being presented at `now_ns` is to be shown. A frame a little past its
  // deadline is shown at once and the next one keeps to the schedule, so that waking late now and
  // then costs no frames; one more than half a period late moves the schedule on from itself, so
  // that a stall brings no burst of frames.
  std::int64_t DeadlineFor(std::int64_t now_ns) {
    if (!scheduled_ || now_ns > next_ns_ + period_ns_ / 2) next_ns_ = now_ns;
    scheduled_ = true;
    const std::int64_t deadline = next_ns_;
    next_ns_ += period_ns_;
    return deadline;
  }

  std::int64_t period_ns() const { return period_ns_; }

 private:
  std::int64_t period_ns_;
  std::int64_t next_ns_ = 0;
  bool scheduled_ = false;
};
