#include "frame_wait.h"

#include <cstdio>
#include <string>

#include "clock.h"
#include "platform_log.h"

void FrameWait::Start(XConnection* connection, std::int64_t period_ns) {
  connection_ = connection != nullptr && connection->is_open() ? connection : nullptr;
  blank_.Close();
  std::string why_not = "no connection of the layer's own to the X server";
  if (connection_ != nullptr) {
    blank_.Open(connection_->display_name(), connection_->connection(), connection_->window(), why_not);
  }
  pacer_ = VblankPacer(period_ns, blank_.is_open());
  char pacing[96];
  Describe(pacing, sizeof pacing);
  if (blank_.is_open()) {
    LogLine("pacing: %s; the own timer takes a frame whose blank is over 1.5 periods late", pacing);
    LogLine("the blank is heard on a connection of its own, as Present event 0x%x", blank_.event_id());
  } else {
    LogLine("pacing: %s (no vertical blank: %s)", pacing, why_not.c_str());
  }
}

void FrameWait::LoseConnection(const char* why) {
  connection_ = nullptr;
  LoseBlank(why);
}

void FrameWait::LoseBlank(const char* why) {
  if (!blank_.is_open()) return;
  blank_.Close();
  const bool was_blank = pacer_.pacing() == VblankPacer::Pacing::kVblank;
  pacer_ = VblankPacer(pacer_.period_ns(), false);
  char pacing[96];
  Describe(pacing, sizeof pacing);
  LogLine(was_blank ? "pacing changed to %s: %s" : "pacing stays %s, the blank tried no more: %s", pacing, why);
}

void FrameWait::Close() {
  connection_ = nullptr;
  blank_.Close();
}

std::int64_t FrameWait::Wait(bool unchanged, bool picture) {
  const std::int64_t start = MonotonicNowNs();
  if (connection_ != nullptr && connection_->broken()) LoseConnection("the own connection broke");
  if (blank_.broken()) LoseBlank("the blank's connection broke");
  if (at_once_left_ > 0) {
    // Frames are shown at once up to the first with a picture, as the timer's first deadline is
    // now: the window has shown nothing a blank could tear, and the title is up a period sooner.
    // Two at most, the black one before the game's loop and its first pass, so that a loop that
    // draws nothing is still paced.
    at_once_left_ = picture ? 0 : at_once_left_ - 1;
    if (connection_ != nullptr) connection_->WaitAlongside(-1, true, 0);
    // Asked for by the last of them, the first blank is one after it.
    if (at_once_left_ == 0 && blank_.is_open()) blank_.AskAhead();
    return start;
  }
  if (blank_.is_open() && pacer_.WaitsForBlank(start)) {
    const VblankPacer::Outcome outcome = WaitForBlank(pacer_.BlankDeadline(start), unchanged);
    const std::int64_t now = MonotonicNowNs();
    if (outcome == VblankPacer::Outcome::kFailed) {
      if (connection_->broken()) {
        LoseConnection("the own connection broke");
      } else {
        LoseBlank("the blank's connection broke");
      }
      SleepUntilNs(pacer_.TimerDeadline(now));
    } else {
      // A blank read late is still a period after the one before: its time is the server's,
      // where that is on this clock.
      const std::int64_t blank_ns = blank_.latest_ust_ns();
      const bool server_time =
          outcome == VblankPacer::Outcome::kBlank && blank_ns <= now && blank_ns >= start - pacer_.period_ns();
      const std::int64_t show_at = pacer_.Waited(outcome, server_time ? blank_ns : now);
      blank_.TakeBlanksCome();
      // Asked at once, the next blanks are out before the frame's work: a server that counts a
      // blank as passed half a period early (Xvfb) still takes them. Sent with the frame's puts.
      if (outcome == VblankPacer::Outcome::kBlank) blank_.AskAhead();
      // A wait that came back too soon did not wait: the timer's deadline.
      if (show_at > now) SleepUntilNs(show_at);
    }
  } else {
    SleepUntilNs(pacer_.TimerDeadline(start));
    if (connection_ != nullptr && connection_->WaitAlongside(blank_.is_open() ? blank_.socket() : -1, true, 0)) {
      blank_.ReadAnswers();
    }
    // Blanks that come meanwhile are past by the time the blank is tried again.
    blank_.TakeBlanksCome();
  }
  const std::int64_t shown = MonotonicNowNs();
  pacer_.ShownAt(shown);
  if (pacer_.TakeChanged()) LogChange();
  return shown;
}

VblankPacer::Outcome FrameWait::WaitForBlank(std::int64_t deadline_ns, bool with_own) {
  blank_.AskAhead();
  xcb_flush(connection_->connection());
  // Where puts follow, only the answers and SDL's events wake the wait; the keys that come
  // meanwhile are read once, after it, with the puts.
  bool looked = false;
  while (blank_.waiting() && !blank_.broken() && MonotonicNowNs() < deadline_ns) {
    if (connection_->WaitAlongside(blank_.socket(), with_own, deadline_ns)) blank_.ReadAnswers();
    looked = with_own;
  }
  look_left_ = !looked;
  written_at_wait_ = xcb_total_written(connection_->connection());
  if (connection_->broken() || blank_.broken()) return VblankPacer::Outcome::kFailed;
  return blank_.waiting() ? VblankPacer::Outcome::kTimedOut : VblankPacer::Outcome::kBlank;
}

void FrameWait::FinishLook() {
  if (!look_left_) return;
  look_left_ = false;
  if (connection_ == nullptr) return;
  if (xcb_total_written(connection_->connection()) == written_at_wait_) {
    connection_->ReadEvents();
  } else {
    connection_->HandQueuedEvents();
  }
}

void FrameWait::Describe(char* text, std::size_t size) const {
  if (pacer_.pacing() == VblankPacer::Pacing::kVblank) {
    const double measured = blank_.MeasuredPeriodMs();
    std::snprintf(text, size, "vertical blank (X Present), %.3f ms per frame",
                  measured > 0.0 ? measured : static_cast<double>(pacer_.period_ns()) / 1e6);
  } else {
    std::snprintf(text, size, "own timer, %.3f ms per frame", static_cast<double>(pacer_.period_ns()) / 1e6);
  }
}

void FrameWait::LogChange() const {
  char pacing[96];
  Describe(pacing, sizeof pacing);
  if (pacer_.pacing() == VblankPacer::Pacing::kVblank) {
    LogLine("pacing changed to %s", pacing);
    return;
  }
  const char* why = FallBackReason(pacer_.fell_back());
  LogLine("pacing changed to %s (%s); the blank is tried again in %lld ms", pacing, why,
          static_cast<long long>(VblankPacer::kRetryAfterNs / 1'000'000));
}
