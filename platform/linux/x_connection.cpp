/*
 * Keeps a libxcb connection of its own to one window and turns what the X server sends into plain
 * state: blank counts and times, screen size, key presses, an error count. Open must come first;
 * it learns the window's pixel format, makes the graphics context and then selects Present's and
 * RandR's events. Later events come in through Poll, which passes each to Take, and Take files it
 * by type. AskAhead requests blanks from the counts that TakeCompleteNotify updates, so it depends
 * on events being polled in between. Close puts the counters and flags back for another Open.
 */
#include "x_connection.h"

#include <poll.h>
#include <xcb/present.h>
#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "backend.h"
#include "linux_backend.h"

namespace {

// The result points into the connection's setup data, which goes at the disconnect, so Open keeps
// a copy.
const xcb_visualtype_t* FindVisual(const xcb_setup_t* setup, xcb_visualid_t id) {
  for (auto screen = xcb_setup_roots_iterator(setup); screen.rem > 0; xcb_screen_next(&screen)) {
    for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem > 0; xcb_depth_next(&depth)) {
      for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem > 0; xcb_visualtype_next(&visual)) {
        if (visual.data->visual_id == id) return visual.data;
      }
    }
  }
  return nullptr;
}

// Depth and bits a pixel differ: a depth of 24 is commonly stored at 32 bits, so the format has to
// be looked up.
const xcb_format_t* FindPixmapFormat(const xcb_setup_t* setup, std::uint8_t depth) {
  for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem > 0; xcb_format_next(&format)) {
    if (format.data->depth == depth) return format.data;
  }
  return nullptr;
}

}  // namespace

bool XConnection::Open(const char* display, xcb_window_t window, std::string& why_not) {
  Close();
  // xcb_connect returns an object even when it fails, and that too must be disconnected, hence the
  // Close on the error path.
  c_ = xcb_connect(display, nullptr);
  if (xcb_connection_has_error(c_) != 0) {
    why_not = "no connection to the X server";
    Close();
    return false;
  }
  // The extensions are looked up while the window's questions are out: one round trip for all.
  xcb_prefetch_extension_data(c_, &xcb_present_id);
  xcb_prefetch_extension_data(c_, &xcb_randr_id);
  xcb_prefetch_maximum_request_length(c_);
  // Both requests go out before either reply is waited for. A null reply leaves visual or format
  // null, which is refused below once both replies are freed.
  const auto attributes_asked = xcb_get_window_attributes(c_, window);
  const auto geometry_asked = xcb_get_geometry(c_, window);
  xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(c_, attributes_asked, nullptr);
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c_, geometry_asked, nullptr);
  const xcb_visualtype_t* visual = attributes == nullptr ? nullptr : FindVisual(setup(), attributes->visual);
  const xcb_format_t* format = geometry == nullptr ? nullptr : FindPixmapFormat(setup(), geometry->depth);
  if (geometry != nullptr) {
    depth_ = geometry->depth;
    root_ = geometry->root;
  }
  for (auto screen = xcb_setup_roots_iterator(setup()); screen.rem > 0; xcb_screen_next(&screen)) {
    if (screen.data->root != root_) continue;
    screen_width_ = screen.data->width_in_pixels;
    screen_height_ = screen.data->height_in_pixels;
  }
  std::free(attributes);
  std::free(geometry);
  if (visual == nullptr || format == nullptr) {
    why_not = "the window's visual or pixmap format is unknown";
    Close();
    return false;
  }
  // The puts convert to true colour of 8 to 32 bits a pixel, in whole bytes.
  const bool true_colour =
      visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR || visual->_class == XCB_VISUAL_CLASS_DIRECT_COLOR;
  if (!true_colour || format->bits_per_pixel % 8 != 0 || format->bits_per_pixel < 8 || format->scanline_pad % 8 != 0) {
    why_not = "the window's visual is no true colour of whole bytes a pixel";
    Close();
    return false;
  }
  visual_ = *visual;
  pixmap_format_ = *format;
  window_ = window;
  // In units of 4 bytes.
  maximum_request_bytes_ = std::size_t{4} * xcb_get_maximum_request_length(c_);
  gc_ = xcb_generate_id(c_);
  const std::uint32_t no_exposures = 0;
  // By default a graphics context makes copies send exposure events; switching them off keeps
  // those out of the queue.
  xcb_create_gc(c_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
  errors_ = 0;
  // The result is not needed: without Present the connection still opens, and no_blank_ holds the
  // reason.
  OpenBlank();
  OpenRandr();
  return !failed();
}

// Can be called with nothing open. The disconnect also frees the graphics context and event
// selections on the server, so they are not released one by one.
void XConnection::Close() {
  if (c_ != nullptr) xcb_disconnect(c_);
  c_ = nullptr;
  window_ = root_ = gc_ = 0;
  errors_ = 0;
  no_blank_ = "no connection to the X server";
  seen_any_ = asked_first_ = false;
  serial_ = 0;
  asked_msc_ = taken_msc_ = latest_msc_ = latest_ust_ = 0;
  randr_major_ = randr_minor_ = 0;
  screen_changed_ = false;
}

// Meant for a connection that has failed: an intact one would also get the last text.
std::string XConnection::failure() const {
  if (c_ == nullptr) return "no connection";
  if (const int error = xcb_connection_has_error(c_); error != 0) {
    return "the X connection broke (libxcb error " + std::to_string(error) + ")";
  }
  return "the X connection drew an X error";
}

bool XConnection::OpenBlank() {
  const xcb_query_extension_reply_t* present = xcb_get_extension_data(c_, &xcb_present_id);
  if (present == nullptr || !present->present) {
    no_blank_ = "the X server has no Present extension";
    return false;
  }
  xcb_present_query_version_reply_t* version = xcb_present_query_version_reply(
      c_, xcb_present_query_version(c_, XCB_PRESENT_MAJOR_VERSION, XCB_PRESENT_MINOR_VERSION), nullptr);
  present_event_id_ = xcb_generate_id(c_);
  // Checked, so a refusal comes back here and costs only the blank. Unchecked, it would arrive as
  // an event and Take would count it in errors_.
  xcb_generic_error_t* refused = xcb_request_check(
      c_, xcb_present_select_input_checked(c_, present_event_id_, window_, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY));
  const bool selected = version != nullptr && refused == nullptr;
  if (version == nullptr) {
    no_blank_ = "the X server did not answer Present's QueryVersion";
  } else if (refused != nullptr) {
    no_blank_ = "Present's SelectInput on the window failed with X error " + std::to_string(refused->error_code);
  } else {
    no_blank_.clear();
  }
  std::free(version);
  std::free(refused);
  // Generic events carry this opcode to name their extension; TakeCompleteNotify compares it.
  present_opcode_ = present->major_opcode;
  return selected;
}

void XConnection::OpenRandr() {
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c_, &xcb_randr_id);
  if (randr == nullptr || !randr->present) return;
  xcb_randr_query_version_reply_t* version =
      xcb_randr_query_version_reply(c_, xcb_randr_query_version(c_, 1, 5), nullptr);
  if (version != nullptr) {
    // A major version other than 0 also tells Take that randr_first_event_ can be relied on.
    randr_major_ = version->major_version;
    randr_minor_ = version->minor_version;
  }
  std::free(version);
  randr_first_event_ = randr->first_event;
  xcb_randr_select_input(c_, root_, XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE);
}

// Owns the event from here on: libxcb allocates each one with malloc.
void XConnection::Handle(xcb_generic_event_t* event) {
  Take(*event);
  std::free(event);
}

void XConnection::Take(const xcb_generic_event_t& event) {
  // The top bit only marks events sent by another client, so it is masked off. Type 0 is an error
  // from an unchecked request.
  const int type = event.response_type & 0x7f;
  if (event.response_type == 0) {
    const auto* error = reinterpret_cast<const xcb_generic_error_t*>(&event);
    ++errors_;
    LogLine("X error on the backend's connection: code %u, major opcode %u, minor opcode %u, sequence %u",
            error->error_code, error->major_code, error->minor_code, error->full_sequence);
  } else if (type == XCB_GE_GENERIC) {
    TakeCompleteNotify(event);
  } else if (randr_major_ != 0 && type == randr_first_event_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY) {
    const auto* change = reinterpret_cast<const xcb_randr_screen_change_notify_event_t*>(&event);
    screen_changed_ = true;
    // Sizes of a screen turned a quarter are given as before the turn.
    const bool turned = (change->rotation & (XCB_RANDR_ROTATION_ROTATE_90 | XCB_RANDR_ROTATION_ROTATE_270)) != 0;
    // A 1920x1080 screen turned by 90 degrees is reported as 1920x1080 and kept as 1080x1920.
    screen_width_ = turned ? change->height : change->width;
    screen_height_ = turned ? change->width : change->height;
  } else if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
    NoteXKey(reinterpret_cast<const xcb_key_press_event_t*>(&event)->detail, type == XCB_KEY_PRESS);
  } else if (type == XCB_PROPERTY_NOTIFY &&
             reinterpret_cast<const xcb_property_notify_event_t*>(&event)->atom == awaited_property_) {
    property_changed_ = true;
  }
}

void XConnection::TakeCompleteNotify(const xcb_generic_event_t& event) {
  const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
  if (generic.extension != present_opcode_ || generic.event_type != XCB_PRESENT_COMPLETE_NOTIFY) return;
  const auto& complete = reinterpret_cast<const xcb_present_complete_notify_event_t&>(event);
  // Present also reports completed pixmaps with this event; just the answers to AskAhead's
  // requests count.
  if (complete.event != present_event_id_ || complete.kind != XCB_PRESENT_COMPLETE_KIND_NOTIFY_MSC) return;
  // The first blank is the one to wait for.
  if (!seen_any_) taken_msc_ = complete.msc - 1;
  seen_any_ = true;
  // Two asks can come to one blank when the first was late.
  if (complete.msc > latest_msc_) {
    // Count and time change together, so latest_ust_ is always the time of latest_msc_.
    latest_msc_ = complete.msc;
    latest_ust_ = complete.ust;
  }
}

void XConnection::HandleQueuedEvents() {
  while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c_)) Handle(event);
}

// A negative until_ns waits without limit, 0 only looks, and a positive one is a deadline on the
// monotonic clock. The result speaks of other_socket alone; this connection's events are handled
// on the way. An interrupted wait returns false.
bool XConnection::Poll(int other_socket, std::int64_t until_ns) {
  // libxcb may have read events during a reply's wait, which the socket no longer shows.
  HandleQueuedEvents();
  timespec wait{};
  if (until_ns > 0) {
    const std::int64_t left_ns = std::max<std::int64_t>(0, until_ns - MonotonicNowNs());
    wait = timespec{static_cast<time_t>(left_ns / 1'000'000'000), static_cast<long>(left_ns % 1'000'000'000)};
  }
  // poll skips a negative descriptor.
  pollfd sockets[2] = {{other_socket, POLLIN, 0}, {xcb_get_file_descriptor(c_), POLLIN, 0}};
  const bool any = ppoll(sockets, 2, until_ns < 0 ? nullptr : &wait, nullptr) > 0;
  // Hang-up and error bits count as well, since the read is what lets libxcb notice a broken
  // connection.
  if (any && sockets[1].revents != 0) {
    // Reads the socket once, as it reads only when nothing is queued.
    if (xcb_generic_event_t* event = xcb_poll_for_event(c_)) Handle(event);
    HandleQueuedEvents();
  }
  return any && sockets[0].revents != 0;
}

// Requests stay in libxcb's buffer, as nothing here flushes. Until the first blank is heard, a
// single request is out, because there is no count yet to aim from.
void XConnection::AskAhead() {
  if (!has_blank()) return;
  if (!seen_any_) {
    // Divisor 1: a target that has passed means the next blank.
    if (!asked_first_) xcb_present_notify_msc(c_, window_, ++serial_, 0, 1, 0);
    asked_first_ = true;
    return;
  }
  // Refills in batches: nothing is sent while requests still reach kAskedAtLeast blanks past the
  // last one taken.
  if (asked_msc_ >= taken_msc_ + kAskedAtLeast) return;
  // Blanks already past are skipped: with 102 asked and 105 the latest, the next target is 106.
  for (std::uint64_t target = std::max(asked_msc_, latest_msc_) + 1; target <= taken_msc_ + kAskedAtMost; ++target) {
    xcb_present_notify_msc(c_, window_, ++serial_, target, 1, 0);
    asked_msc_ = target;
  }
}

// Reading clears the flag, so several changes between two calls are reported once.
bool XConnection::TakeScreenChanged() {
  const bool changed = screen_changed_;
  screen_changed_ = false;
  return changed;
}

bool XConnection::ReadHeldKeys(bool held[256]) {
  xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(c_, xcb_query_keymap(c_), nullptr);
  if (keymap == nullptr) return false;
  // The reply holds one bit a key code, lowest bit first: key 38 is bit 6 of byte 4. Without a
  // reply, held is left as it was.
  for (int key = 0; key < 256; ++key) held[key] = ((keymap->keys[key / 8] >> (key % 8)) & 1) != 0;
  std::free(keymap);
  return true;
}

// Changes handled before the call do not count. The caller must already have selected property
// events on the window concerned.
bool XConnection::WaitForPropertyChange(xcb_atom_t atom, std::int64_t until_ns) {
  awaited_property_ = atom;
  property_changed_ = false;
  // Poll does not flush, so a buffered request whose effect is awaited would otherwise never reach
  // the server.
  xcb_flush(c_);
  while (!property_changed_ && !failed() && MonotonicNowNs() < until_ns) Poll(-1, until_ns);
  // 0 is no valid atom, so Take matches no property from here on.
  awaited_property_ = 0;
  return property_changed_;
}

// The mask replaces all core events this connection had selected on the window, so a later
// selection must include the keys again. SDL's own selection is separate.
bool XConnection::SelectKeyEvents(std::string& why_not) {
  const std::uint32_t key_events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
  xcb_generic_error_t* refused =
      xcb_request_check(c_, xcb_change_window_attributes_checked(c_, window_, XCB_CW_EVENT_MASK, &key_events));
  if (refused == nullptr) return true;
  std::free(refused);
  why_not = "the window's key events cannot be selected";
  return false;
}
