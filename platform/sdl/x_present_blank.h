// The display's vertical blank as the X server tells of it through its Present extension: a
// NotifyMSC on the window for a blank's counter, answered by a CompleteNotify event at that blank.
// The two blanks after the last one a frame was shown at are asked for ahead, so that an answer
// read late still finds the next ask out in time; no more, so that a slow clock (a window off
// screen) piles none up.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

class XPresentBlank {
 public:
  // Asks the server of `connection` for Present and selects CompleteNotify on `window`; false,
  // with `why_not` set, where the server has no Present or refuses it for the window.
  bool Open(xcb_connection_t* connection, xcb_window_t window, std::string& why_not);
  // Forgets the connection, whose closing ends the selection.
  void Close();
  bool is_open() const { return connection_ != nullptr; }

  // Asks for the blanks not yet asked for up to two after the last one taken (before the first
  // blank: the next one); they go with the connection's next flush. A counter that has passed
  // means the next blank, never an answer at once.
  void AskAhead();
  // No blank after the last one taken has come.
  bool waiting() const { return !seen_any_ || latest_msc_ <= taken_msc_; }
  // A frame is shown at the latest blank come: the blanks come so far are past.
  void TakeBlanksCome() { taken_msc_ = latest_msc_; }
  // Takes `event` when it is the window's CompleteNotify; true then, as no one else selects it.
  bool Take(const xcb_generic_event_t& event);

  // The counter of the latest blank come, and when it was on the server's clock (the monotonic
  // one on Linux), in nanoseconds.
  std::uint64_t latest_msc() const { return latest_msc_; }
  std::int64_t latest_ust_ns() const { return static_cast<std::int64_t>(latest_ust_) * 1000; }
  // The display's period over the blanks come so far: the least-squares slope of the server's
  // times of them over their counters, which one blank timed late moves little; 0 before two.
  double MeasuredPeriodMs() const;

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
  std::uint32_t event_id_ = 0;
  std::uint8_t present_opcode_ = 0;
  std::uint32_t serial_ = 0;
  // The highest counter asked for, and whether the first ask (for the next blank) is out.
  std::uint64_t asked_msc_ = 0;
  bool asked_first_ = false;
  std::uint64_t taken_msc_ = 0;
  bool seen_any_ = false;
  std::uint64_t first_msc_ = 0;
  std::uint64_t first_ust_ = 0;
  std::uint64_t latest_msc_ = 0;
  std::uint64_t latest_ust_ = 0;
  // Sums over the blanks come of the counter (x) and time (y), both from the first blank's.
  double blanks_ = 0;
  double sum_x_ = 0;
  double sum_y_ = 0;
  double sum_xx_ = 0;
  double sum_xy_ = 0;
};
