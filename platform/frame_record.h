// The presented frames of one run, as Log.txt tells of them: how many, the intervals between
// them, and when the first one with something drawn showed.
#pragma once

#include <cstdint>

#include "frame_stats.h"

class FrameRecord {
 public:
  // Starts afresh for a run whose start-up began at `start_ns`, at `period_ns` a frame.
  void Start(std::int64_t start_ns, std::int64_t period_ns);
  // A frame was shown at `shown_ns`; the first with `anything_drawn` goes to Log.txt.
  void Shown(std::int64_t shown_ns, bool anything_drawn);
  // Nothing was shown for a while (minimized or held): that time is no frame interval.
  void Break() { last_shown_ns_ = 0; }
  // Writes the count and the intervals to Log.txt, with the pacing used.
  void Log(const char* pacing) const;

 private:
  FrameStats stats_{16'666'667};
  std::int64_t frames_ = 0;
  std::int64_t last_shown_ns_ = 0;
  std::int64_t start_ns_ = 0;
  bool first_drawn_logged_ = false;
};
