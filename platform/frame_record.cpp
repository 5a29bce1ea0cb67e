/*
 * Turns the times frames were shown at into intervals for the statistics, and logs the first drawn
 * frame once a run. Start comes first, as it sets the period and the origin of that delay.
 */
#include "frame_record.h"

#include "platform_log.h"

void FrameRecord::Start(std::int64_t start_ns, std::int64_t period_ns) {
  *this = FrameRecord{};
  stats_ = FrameStats(period_ns);
  start_ns_ = start_ns;
}

void FrameRecord::Shown(std::int64_t shown_ns, bool anything_drawn) {
  // Zero means there is no earlier frame to measure from: a new run, or after Break.
  if (last_shown_ns_ != 0) stats_.AddInterval(shown_ns - last_shown_ns_);
  last_shown_ns_ = shown_ns;
  ++frames_;
  if (anything_drawn && !first_drawn_logged_) {
    first_drawn_logged_ = true;
    LogLine("first drawn frame shown %.1f ms after start-up began (monotonic clock %.3f ms)",
            static_cast<double>(shown_ns - start_ns_) / 1e6, static_cast<double>(shown_ns) / 1e6);
  }
}

void FrameRecord::Log(const char* pacing) const { LogFrameStatistics(frames_, stats_, pacing); }
