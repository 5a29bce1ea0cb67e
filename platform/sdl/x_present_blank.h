// The display's vertical blank as the X server tells of it through its Present extension: a
// NotifyMSC on the window, answered by a CompleteNotify event at the blank. One ask is out at a
// time, so that a late answer (a window off screen gets a slow clock) piles none up.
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

  // Asks for the blank after the last one seen, or the next one where that has passed; goes
  // with the connection's next flush. Nothing while an ask is out.
  void AskForNextBlank();
  // An ask is out and its blank has not come.
  bool waiting() const { return asked_ != answered_; }
  // Takes `event` when it is the window's CompleteNotify; true then, as no one else selects it.
  bool Take(const xcb_generic_event_t& event);

  // The counter of the last blank seen.
  std::uint64_t last_msc() const { return last_msc_; }
  // The display's period over the blanks seen so far, from the server's times of them; 0 before
  // two.
  double MeasuredPeriodMs() const;

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
  std::uint32_t event_id_ = 0;
  std::uint8_t present_opcode_ = 0;
  // The serials of the last ask and of the last one answered.
  std::uint32_t asked_ = 0;
  std::uint32_t answered_ = 0;
  bool seen_any_ = false;
  std::uint64_t first_msc_ = 0;
  std::uint64_t first_ust_ = 0;
  std::uint64_t last_msc_ = 0;
  std::uint64_t last_ust_ = 0;
};
