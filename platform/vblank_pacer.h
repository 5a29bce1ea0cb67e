// When a frame is shown: at the display's vertical blank where the system's wait for it works,
// else on the layer's own timer. Knows no system: each layer waits in its own way, tells the
// outcome here and is told whether the timer still has to take the frame.
#pragma once

#include <cstdint>

// The own timer's schedule: one frame per refresh period on absolute deadlines, so that waking
// late now and then does not make the rate drift.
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

class VblankPacer {
 public:
  // The timer takes over for this long after a wait that did not pace, then the blank is tried
  // again: a window off screen may get a slow clock (1 Hz on Xorg) until it is back.
  static constexpr std::int64_t kRetryAfterNs = 1'000'000'000;

  enum class Pacing { kVblank, kTimer };
  enum class Outcome { kBlank, kFailed, kTimedOut };
  // Why the timer took over last.
  enum class FallBack { kNone, kFailed, kLate, kTooSoon };

  // `vblank_available`: the system offers a wait for the blank at all.
  VblankPacer(std::int64_t period_ns, bool vblank_available)
      : timer_(period_ns), pacing_(vblank_available ? Pacing::kVblank : Pacing::kTimer), available_(vblank_available) {}

  // Whether the frame about to be shown at `now_ns` waits for the blank; a while after a
  // fall-back the blank is tried again.
  bool WaitsForBlank(std::int64_t now_ns) {
    if (pacing_ == Pacing::kTimer && available_ && now_ns >= retry_at_ns_) Change(Pacing::kVblank);
    return pacing_ == Pacing::kVblank;
  }

  // The latest a wait for the blank begun at `start_ns` goes on: past one and a half periods the
  // blank is late, and the frame is shown without it.
  std::int64_t BlankDeadline(std::int64_t start_ns) const { return start_ns + timer_.period_ns() * 3 / 2; }

  // The frame's wait for the blank ended at `now_ns` with `outcome`. Returns when the frame is
  // to be shown: `now_ns` after a blank, and after a wait that timed out, since a frame never
  // waits twice; the timer's deadline after a wait that failed or came back sooner than half a
  // period after the last blank, as neither waited at all. A blank after a timer's frame may
  // come at any time: the two run on clocks of their own.
  std::int64_t Waited(Outcome outcome, std::int64_t now_ns) {
    const bool too_soon = last_at_blank_ && now_ns - last_shown_ns_ < timer_.period_ns() / 2;
    if (outcome == Outcome::kBlank && !too_soon) {
      // The timer's schedule starts again from each blank, so that a fall-back goes on one period
      // from the last one whatever the display's rate.
      RestartTimerAt(now_ns);
      return Shown(now_ns, true);
    }
    retry_at_ns_ = now_ns + kRetryAfterNs;
    fell_back_ = outcome == Outcome::kTimedOut ? FallBack::kLate
                 : outcome == Outcome::kFailed ? FallBack::kFailed
                                               : FallBack::kTooSoon;
    Change(Pacing::kTimer);
    // A late frame is shown at once in the slot a period after the last one, so that the timer
    // goes on on the blanks' grid and the late frame costs the rate nothing. The first frame
    // has no slot before it: the timer goes on from the late frame itself.
    const bool late_after_a_frame = outcome == Outcome::kTimedOut && shown_any_;
    const std::int64_t deadline = timer_.DeadlineFor(late_after_a_frame ? last_shown_ns_ + timer_.period_ns() : now_ns);
    return Shown(outcome == Outcome::kTimedOut ? now_ns : deadline, false);
  }

  // When a frame the timer paces (WaitsForBlank was false) at `now_ns` is to be shown.
  std::int64_t TimerDeadline(std::int64_t now_ns) { return Shown(timer_.DeadlineFor(now_ns), false); }

  // The frame went out at `shown_ns`, after the layer's sleep to the time it was given. One held
  // up over half a period past that time (the process stalled in its sleep) is where the timer
  // goes on from, so that the frame after it is not shown at once. True for such a frame.
  bool ShownAt(std::int64_t shown_ns) {
    if (last_at_blank_ || shown_ns <= last_shown_ns_ + timer_.period_ns() / 2) return false;
    RestartTimerAt(shown_ns);
    last_shown_ns_ = shown_ns;
    return true;
  }

  Pacing pacing() const { return pacing_; }
  FallBack fell_back() const { return fell_back_; }
  std::int64_t period_ns() const { return timer_.period_ns(); }

  // True once after the pacing changed, so that the layer logs every change.
  bool TakeChanged() {
    const bool changed = changed_;
    changed_ = false;
    return changed;
  }

 private:
  // The timer's schedule starts again from a frame shown at `shown_ns`: its next is a period on.
  void RestartTimerAt(std::int64_t shown_ns) {
    timer_ = FramePacer(timer_.period_ns());
    timer_.DeadlineFor(shown_ns);
  }
  std::int64_t Shown(std::int64_t at_ns, bool at_blank) {
    shown_any_ = true;
    last_at_blank_ = at_blank;
    last_shown_ns_ = at_ns;
    return at_ns;
  }
  void Change(Pacing pacing) {
    if (pacing_ != pacing) changed_ = true;
    pacing_ = pacing;
  }

  FramePacer timer_;
  Pacing pacing_;
  bool available_;
  bool changed_ = false;
  bool shown_any_ = false;
  // The last frame was shown at a blank, at last_shown_ns_.
  bool last_at_blank_ = false;
  std::int64_t last_shown_ns_ = 0;
  std::int64_t retry_at_ns_ = 0;
  FallBack fell_back_ = FallBack::kNone;
};

// Why the timer took over, as Log.txt says it; null before it ever did.
constexpr const char* FallBackReason(VblankPacer::FallBack fell_back) {
  switch (fell_back) {
    case VblankPacer::FallBack::kFailed:
      return "the wait for the blank failed";
    case VblankPacer::FallBack::kLate:
      return "the blank was late, over 1.5 periods";
    case VblankPacer::FallBack::kTooSoon:
      return "the wait for the blank came back within half a period";
    case VblankPacer::FallBack::kNone:
      break;
  }
  return nullptr;
}
