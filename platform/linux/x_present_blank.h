// The display's vertical blank as the X server tells of it through its Present extension: a
// NotifyMSC on the window for a blank's counter, answered by a CompleteNotify event at that blank.
// The blanks after the last one a frame was shown at are asked for ahead, so that an answer read
// late still finds the next ask out in time, and several at once, so that most frames send the
// server nothing for them; a slow clock (a window off screen) keeps no more than that waiting.
// The answers come on a connection of their own: on the one the keys come on, every key event
// would wake the frame's wait for the blank.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

class XPresentBlank {
 public:
  // Connects to `display` to hear the answers, asks its server for Present and selects
  // CompleteNotify on `window`; the asks go on `asking`, with its other requests. False, with
  // `why_not` set, where the server has no Present or refuses it for the window.
  bool Open(const char* display, xcb_connection_t* asking, xcb_window_t window, std::string& why_not);
  // Closes the connection the answers come on, which ends the selection.
  void Close();
  bool is_open() const { return answers_ != nullptr; }
  // The connection the answers come on, and its socket, for the frame's wait.
  xcb_connection_t* answers() const { return answers_; }
  int socket() const { return xcb_get_file_descriptor(answers_); }
  // True once that connection has failed; no system call.
  bool broken() const { return answers_ != nullptr && xcb_connection_has_error(answers_) != 0; }
  // Reads that connection's socket once and takes the answers that came.
  void ReadAnswers();
  // The id of the selection, a resource of that connection's.
  std::uint32_t event_id() const { return event_id_; }

  // Once fewer than two blanks after the last one taken are asked for, asks for those up to
  // eight after it (before the first blank: the next one); they go with the asking connection's
  // next flush. A counter that has passed means the next blank, never an answer at once.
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
  static constexpr std::uint64_t kAskedAtLeast = 2;
  static constexpr std::uint64_t kAskedAtMost = 8;

  xcb_connection_t* asking_ = nullptr;
  xcb_connection_t* answers_ = nullptr;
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
