/*
 * Follows the display's vertical blank through two X connections: the caller's carries the asks, a
 * second one opened here brings the answers. AskAhead sends requests for coming blank counters,
 * ReadAnswers drains the second connection into Take, and Take records the latest blank and adds
 * it to running sums, from which the period is worked out. The asks depend on three counters kept
 * together: the highest asked for, the latest come and the last one a frame took.
 */
#include "x_present_blank.h"

#include <xcb/present.h>

#include <algorithm>
#include <cstdlib>

// Works on local variables until everything has succeeded, so a failure leaves the object closed.
// `asking` stays the caller's and must outlive the use made of it here.
bool XPresentBlank::Open(const char* display, xcb_connection_t* asking, xcb_window_t window, std::string& why_not) {
  Close();
  // The asking connection's look-up goes out first, to be answered while the other connects.
  xcb_prefetch_extension_data(asking, &xcb_present_id);
  xcb_flush(asking);
  xcb_connection_t* const answers = xcb_connect(display, nullptr);
  // xcb_connect returns an object even when it fails, so the error is tested here, and
  // xcb_disconnect is still owed on that path.
  const xcb_query_extension_reply_t* present =
      xcb_connection_has_error(answers) ? nullptr : xcb_get_extension_data(answers, &xcb_present_id);
  if (present == nullptr || !present->present) {
    why_not = present == nullptr ? "no connection to the X server for the blank's answers"
                                 : "the X server has no Present extension";
    xcb_disconnect(answers);
    return false;
  }
  // Each connection asks the version before its first request, as the extension wants; all in
  // one round trip.
  const xcb_present_query_version_cookie_t asking_version =
      xcb_present_query_version(asking, XCB_PRESENT_MAJOR_VERSION, XCB_PRESENT_MINOR_VERSION);
  const xcb_present_query_version_cookie_t answers_version =
      xcb_present_query_version(answers, XCB_PRESENT_MAJOR_VERSION, XCB_PRESENT_MINOR_VERSION);
  // The selection's id comes from the answers' connection, as the events are to arrive there. A
  // CompleteNotify goes to those who selected it on the window, whichever connection sent the ask.
  const std::uint32_t event_id = xcb_generate_id(answers);
  const xcb_void_cookie_t selected =
      xcb_present_select_input_checked(answers, event_id, window, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
  xcb_flush(asking);
  xcb_present_query_version_reply_t* asking_reply = xcb_present_query_version_reply(asking, asking_version, nullptr);
  xcb_present_query_version_reply_t* answers_reply = xcb_present_query_version_reply(answers, answers_version, nullptr);
  xcb_generic_error_t* error = xcb_request_check(answers, selected);
  const bool opened = asking_reply != nullptr && answers_reply != nullptr && error == nullptr;
  if (asking_reply == nullptr || answers_reply == nullptr) {
    why_not = "the X server did not answer Present's QueryVersion";
  } else if (error != nullptr) {
    why_not = "Present's SelectInput on the window failed with X error " + std::to_string(error->error_code);
  }
  std::free(asking_reply);
  std::free(answers_reply);
  std::free(error);
  if (!opened) {
    xcb_disconnect(answers);
    return false;
  }
  asking_ = asking;
  answers_ = answers;
  window_ = window;
  event_id_ = event_id;
  // The extension data belongs to the answers' connection, so the opcode is copied out for Take to
  // compare with.
  present_opcode_ = present->major_opcode;
  // The counters start afresh, so that blanks of an earlier opening neither hold back the asks nor
  // bend the measured period.
  serial_ = 0;
  asked_msc_ = 0;
  asked_first_ = false;
  taken_msc_ = 0;
  seen_any_ = false;
  latest_msc_ = 0;
  blanks_ = sum_x_ = sum_y_ = sum_xx_ = sum_xy_ = 0;
  return true;
}

// Disconnects the answers' connection, which is owned here; the asking one is merely forgotten.
void XPresentBlank::Close() {
  if (answers_ != nullptr) xcb_disconnect(answers_);
  answers_ = nullptr;
  asking_ = nullptr;
}

void XPresentBlank::ReadAnswers() {
  // Reads the socket only when nothing is queued: then once.
  xcb_generic_event_t* event = xcb_poll_for_event(answers_);
  // Later rounds take what libxcb has already read, so a steady flow of events cannot turn this
  // into repeated socket reads.
  while (event != nullptr) {
    Take(*event);
    std::free(event);
    event = xcb_poll_for_queued_event(answers_);
  }
}

void XPresentBlank::AskAhead() {
  // No counter is known yet, so target 0 with divisor 1 asks for the next blank, whatever its
  // number. It is sent once; further calls wait for its answer.
  if (!seen_any_) {
    if (!asked_first_) xcb_present_notify_msc(asking_, window_, ++serial_, 0, 1, 0);
    asked_first_ = true;
    return;
  }
  // With blanks asked for up to 108, nothing is sent while the last one taken is 106 or less. At
  // 107 the loop asks for 109 to 115. Starting after the latest blank come skips counters that
  // have already passed.
  if (asked_msc_ >= taken_msc_ + kAskedAtLeast) return;
  // Divisor 1: a target that has passed means the next blank.
  for (std::uint64_t target = std::max(asked_msc_, latest_msc_) + 1; target <= taken_msc_ + kAskedAtMost; ++target) {
    xcb_present_notify_msc(asking_, window_, ++serial_, target, 1, 0);
    asked_msc_ = target;
  }
}

bool XPresentBlank::Take(const xcb_generic_event_t& event) {
  if ((event.response_type & 0x7f) != XCB_GE_GENERIC) return false;
  const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
  if (generic.extension != present_opcode_ || generic.event_type != XCB_PRESENT_COMPLETE_NOTIFY) return false;
  const auto& complete = reinterpret_cast<const xcb_present_complete_notify_event_t&>(event);
  // Events of other extensions or other selections return false, so that a caller may offer them
  // elsewhere. An event of this selection that tells of a presented pixmap is claimed but not
  // counted.
  if (complete.event != event_id_) return false;
  if (complete.kind != XCB_PRESENT_COMPLETE_KIND_NOTIFY_MSC) return true;
  // If the first blank has counter 1000, 999 is noted as taken, so waiting() turns false at once
  // and a frame can use that blank.
  if (!seen_any_) {
    first_msc_ = complete.msc;
    first_ust_ = complete.ust;
    // The first blank is the one to wait for.
    taken_msc_ = complete.msc - 1;
  }
  seen_any_ = true;
  // Two asks can come to one blank when the first was late.
  if (complete.msc > latest_msc_) {
    latest_msc_ = complete.msc;
    latest_ust_ = complete.ust;
    // Measured from the first blank, the numbers stay small enough for their squares and products
    // to keep their precision in a double.
    const auto x = static_cast<double>(complete.msc - first_msc_);
    const auto y = static_cast<double>(complete.ust - first_ust_);
    blanks_ += 1;
    sum_x_ += x;
    sum_y_ += y;
    sum_xx_ += x * x;
    sum_xy_ += x * y;
  }
  return true;
}

// Times are in microseconds, hence the division by 1000. Blanks at counters 0, 1, 2 and times 0,
// 16667, 33334 give a spread of 3 * 5 - 3 * 3 = 6 and (3 * 83335 - 3 * 50001) / 6 = 16667, so
// 16.667 ms. Skipped counters do no harm, as the real counter is the x value.
double XPresentBlank::MeasuredPeriodMs() const {
  const double spread = blanks_ * sum_xx_ - sum_x_ * sum_x_;
  // One blank, or none, leaves the spread at 0, which must not be divided by.
  if (spread <= 0) return 0.0;
  return (blanks_ * sum_xy_ - sum_x_ * sum_y_) / spread / 1e3;
}
