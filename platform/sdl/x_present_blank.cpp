/*
 * Keeps asks for coming blanks out at the X server and turns its answers into the latest counter
 * and time and a running line fit. AskAhead sends the asks and Take reads the answers; they share
 * the counters asked for, come and taken, all reset by Open. AskAhead uses the connection
 * unchecked, so Open must have succeeded first.
 */
#include "x_present_blank.h"

#include <xcb/present.h>

#include <algorithm>
#include <cstdlib>

bool XPresentBlank::Open(xcb_connection_t* connection, xcb_window_t window, std::string& why_not) {
  Close();
  // This reply belongs to xcb's cache and must not be freed, unlike the two below.
  const xcb_query_extension_reply_t* present = xcb_get_extension_data(connection, &xcb_present_id);
  if (present == nullptr || !present->present) {
    why_not = "the X server has no Present extension";
    return false;
  }
  // The version is asked before the first request, as the extension wants; both in one round trip.
  const xcb_present_query_version_cookie_t version =
      xcb_present_query_version(connection, XCB_PRESENT_MAJOR_VERSION, XCB_PRESENT_MINOR_VERSION);
  const std::uint32_t event_id = xcb_generate_id(connection);
  // Checked, so that a refusal comes back through xcb_request_check and not among the events.
  const xcb_void_cookie_t selected =
      xcb_present_select_input_checked(connection, event_id, window, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
  xcb_present_query_version_reply_t* version_reply = xcb_present_query_version_reply(connection, version, nullptr);
  xcb_generic_error_t* error = xcb_request_check(connection, selected);
  const bool opened = version_reply != nullptr && error == nullptr;
  if (version_reply == nullptr) {
    why_not = "the X server did not answer Present's QueryVersion";
  } else if (error != nullptr) {
    why_not = "Present's SelectInput on the window failed with X error " + std::to_string(error->error_code);
  }
  std::free(version_reply);
  std::free(error);
  if (!opened) return false;
  connection_ = connection;
  window_ = window;
  event_id_ = event_id;
  present_opcode_ = present->major_opcode;
  serial_ = 0;
  asked_msc_ = 0;
  asked_first_ = false;
  // Counters from an earlier connection mean nothing here. first_msc_ and first_ust_ need no
  // reset, as Take sets them while seen_any_ is false.
  taken_msc_ = 0;
  seen_any_ = false;
  latest_msc_ = 0;
  blanks_ = sum_x_ = sum_y_ = sum_xx_ = sum_xy_ = 0;
  return true;
}

void XPresentBlank::Close() { connection_ = nullptr; }

void XPresentBlank::AskAhead() {
  if (!seen_any_) {
    // No counter is known yet, so the target is 0, long past; asked_first_ keeps repeated calls
    // from sending it again.
    if (!asked_first_) xcb_present_notify_msc(connection_, window_, ++serial_, 0, 1, 0);
    asked_first_ = true;
    return;
  }
  // Divisor 1: a target that has passed means the next blank.
  for (std::uint64_t target = std::max(asked_msc_, latest_msc_) + 1; target <= taken_msc_ + 2; ++target) {
    // If the first blank is 5000, Take sets taken_msc_ to 4999 and this asks for 5001 only; once
    // 5000 is taken, it asks for 5002.
    xcb_present_notify_msc(connection_, window_, ++serial_, target, 1, 0);
    asked_msc_ = target;
  }
}

bool XPresentBlank::Take(const xcb_generic_event_t& event) {
  // The top bit only marks an event sent by another client.
  if ((event.response_type & 0x7f) != XCB_GE_GENERIC) return false;
  const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
  if (generic.extension != present_opcode_ || generic.event_type != XCB_PRESENT_COMPLETE_NOTIFY) return false;
  const auto& complete = reinterpret_cast<const xcb_present_complete_notify_event_t&>(event);
  if (complete.event != event_id_) return false;
  // Another kind of completion is still this window's event: used up, but not counted as a blank.
  if (complete.kind != XCB_PRESENT_COMPLETE_KIND_NOTIFY_MSC) return true;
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
    // Offsets from the first blank keep the sums small enough for doubles to stay precise.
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

double XPresentBlank::MeasuredPeriodMs() const {
  const double spread = blanks_ * sum_xx_ - sum_x_ * sum_x_;
  // Zero with no blank or just one; two different counters make it positive.
  if (spread <= 0) return 0.0;
  // Offsets 0, 1, 2 at 0, 16000, 34000 microseconds give (3 * 84000 - 3 * 50000) / (3 * 5 - 3 * 3)
  // = 17000, so 17.0 ms.
  return (blanks_ * sum_xy_ - sum_x_ * sum_y_) / spread / 1e3;
}
