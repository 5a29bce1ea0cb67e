// Where the window opens: centred on the primary monitor by its outer size, the window manager's
// frame included, as the X server's RandR and the window manager's _NET_FRAME_EXTENTS tell.
#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "backend.h"
#include "linux_backend.h"

namespace {

// A window manager that lists the request answers it at once; this bounds one that does not.
constexpr std::int64_t kFrameExtentsDeadlineNs = 300'000'000;

// The members stand in the order in which _NET_FRAME_EXTENTS lists its four values. All zeros
// means no frame is known, and the placement then centres the bare drawing area.
struct FrameExtents {
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  std::uint32_t top = 0;
  std::uint32_t bottom = 0;
};

// Takes the first monitor listed and lets the primary one replace it. With a plain monitor first
// and the primary second, the first is stored, then overwritten, and the loop ends. A list without
// a primary leaves the first. On false, `monitor` is untouched.
bool MonitorFromRandrMonitors(XConnection& x, Box& monitor) {
  xcb_connection_t* const c = x.connection();
  xcb_randr_get_monitors_reply_t* monitors =
      xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, x.root(), 1), nullptr);
  if (monitors == nullptr) return false;
  bool found = false;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors); it.rem > 0; xcb_randr_monitor_info_next(&it)) {
    const xcb_randr_monitor_info_t& info = *it.data;
    if (!found || info.primary) monitor = Box{info.x, info.y, info.width, info.height};
    found = true;
    if (info.primary) break;
  }
  // The iterator points into this reply, so it is freed after the loop.
  std::free(monitors);
  return found;
}

// The area of `output`'s CRTC; false for an output that shows nothing.
bool OutputArea(xcb_connection_t* c, xcb_randr_output_t output, xcb_timestamp_t time, Box& area) {
  xcb_randr_get_output_info_reply_t* info =
      xcb_randr_get_output_info_reply(c, xcb_randr_get_output_info(c, output, time), nullptr);
  // A missing reply and an output without a CRTC both give 0 and end the same way; std::free takes
  // the null pointer.
  const xcb_randr_crtc_t crtc = info == nullptr ? 0 : info->crtc;
  std::free(info);
  if (crtc == 0) return false;
  xcb_randr_get_crtc_info_reply_t* crtc_info =
      xcb_randr_get_crtc_info_reply(c, xcb_randr_get_crtc_info(c, crtc, time), nullptr);
  // A disabled CRTC reports no size, so it does not count as showing. `area` is written on success
  // alone, which lets callers try one output after another on the same box.
  const bool shows = crtc_info != nullptr && crtc_info->width > 0 && crtc_info->height > 0;
  if (shows) area = Box{crtc_info->x, crtc_info->y, crtc_info->width, crtc_info->height};
  std::free(crtc_info);
  return shows;
}

// The way for servers without RandR's monitor list. The primary output is tried first; if none is
// set, or it shows nothing, the first output with a picture is taken.
bool MonitorFromRandrOutputs(XConnection& x, Box& monitor) {
  xcb_connection_t* const c = x.connection();
  // Both questions go out before either answer is waited for, so that they share a round trip.
  const auto primary_asked = xcb_randr_get_output_primary(c, x.root());
  const auto resources_asked = xcb_randr_get_screen_resources_current(c, x.root());
  xcb_randr_get_output_primary_reply_t* primary = xcb_randr_get_output_primary_reply(c, primary_asked, nullptr);
  xcb_randr_get_screen_resources_current_reply_t* resources =
      xcb_randr_get_screen_resources_current_reply(c, resources_asked, nullptr);
  bool found = false;
  if (resources != nullptr) {
    // The output and CRTC queries want the configuration's time stamp, so without the resources
    // even a known primary output cannot be looked up.
    const xcb_timestamp_t time = resources->config_timestamp;
    if (primary != nullptr && primary->output != 0) found = OutputArea(c, primary->output, time, monitor);
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources);
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources);
    for (int i = 0; i < count && !found; ++i) found = OutputArea(c, outputs[i], time, monitor);
  }
  std::free(primary);
  std::free(resources);
  return found;
}

// Waits for the answer to AskAtom; a failed request gives XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* c, xcb_intern_atom_cookie_t asked) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, asked, nullptr);
  const xcb_atom_t atom = reply == nullptr ? xcb_atom_t{XCB_ATOM_NONE} : reply->atom;
  std::free(reply);
  return atom;
}

// Asking and waiting are split so that several names can be asked in one round trip. The 0 lets
// the server create a name it does not know yet.
xcb_intern_atom_cookie_t AskAtom(xcb_connection_t* c, const char* name) {
  return xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
}

// The 32-bit values of `window`'s property `atom` of `type`, at most `capacity`; their number.
int ReadCardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom, xcb_atom_t type, std::uint32_t* values,
                  int capacity) {
  // The length is counted in 32-bit units, so `capacity` goes in as it is, while the reply's
  // length is in bytes, hence the division by 4. A property that is absent comes back with format
  // 0 and is read as no values.
  xcb_get_property_reply_t* property = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, atom, type, 0, static_cast<std::uint32_t>(capacity)), nullptr);
  int count = 0;
  if (property != nullptr && property->format == 32) {
    count = std::min(capacity, xcb_get_property_value_length(property) / 4);
    std::memcpy(values, xcb_get_property_value(property), static_cast<std::size_t>(count) * 4);
  }
  std::free(property);
  return count;
}

// The frame the window manager will put around the window, asked before the window is mapped;
// `how` tells how it was found.
FrameExtents AskFrameExtents(XConnection& x, const char*& how) {
  // All four names are asked before the first answer is awaited.
  xcb_connection_t* const c = x.connection();
  const auto check_asked = AskAtom(c, "_NET_SUPPORTING_WM_CHECK");
  const auto supported_asked = AskAtom(c, "_NET_SUPPORTED");
  const auto request_asked = AskAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
  const auto extents_asked = AskAtom(c, "_NET_FRAME_EXTENTS");
  const xcb_atom_t check = Atom(c, check_asked);
  const xcb_atom_t supported = Atom(c, supported_asked);
  const xcb_atom_t request = Atom(c, request_asked);
  const xcb_atom_t extents_atom = Atom(c, extents_asked);
  FrameExtents extents;
  std::uint32_t wm_window = 0;
  // A window manager that follows the EWMH standard keeps its own window's id in this root
  // property. Without one there is nobody to answer, and the wait below would run to its deadline
  // for nothing.
  if (ReadCardinals(c, x.root(), check, XCB_ATOM_WINDOW, &wm_window, 1) == 0 || wm_window == 0) {
    how = "no window manager";
    return extents;
  }
  // Up to 512 supported atoms are read. A request listed beyond them counts as not offered.
  std::uint32_t atoms[512];
  const int count = ReadCardinals(c, x.root(), supported, XCB_ATOM_ATOM, atoms, 512);
  bool asks = false;
  for (int i = 0; i < count; ++i) asks = asks || atoms[i] == request;
  if (!asks) {
    how = "the window manager offers no _NET_REQUEST_FRAME_EXTENTS";
    return extents;
  }
  // Selected before the message goes out, since an answer that came earlier would pass unheard.
  // This call and the one after the wait replace this connection's whole mask on the window, so
  // key events selected on it beforehand would be lost.
  const std::uint32_t property_changes = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, x.window(), XCB_CW_EVENT_MASK, &property_changes);
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = x.window();
  message.type = request;
  // Sent to the root window with the two substructure masks, which is how a window manager
  // receives messages about a client's window; `message.window` says which window is meant.
  xcb_send_event(c, 0, x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  const bool answered = x.WaitForPropertyChange(extents_atom, MonotonicNowNs() + kFrameExtentsDeadlineNs);
  const std::uint32_t no_events = 0;
  xcb_change_window_attributes(c, x.window(), XCB_CW_EVENT_MASK, &no_events);
  std::uint32_t values[4] = {};
  // Read whether or not a change was seen, as the window manager may have set the property before
  // the wait began. Fewer than four values count as no answer and leave the extents at zero.
  if (ReadCardinals(c, x.window(), extents_atom, XCB_ATOM_CARDINAL, values, 4) == 4) {
    extents = FrameExtents{values[0], values[1], values[2], values[3]};
    how = answered ? "_NET_FRAME_EXTENTS" : "_NET_FRAME_EXTENTS, set before the request was answered";
  } else {
    how = "the window manager did not answer _NET_REQUEST_FRAME_EXTENTS in time";
  }
  return extents;
}

}  // namespace

// Goes from the most exact source to the coarsest: RandR's monitors, then its outputs, then the
// whole screen, which may span several monitors.
Box PrimaryMonitor(XConnection& x) {
  Box monitor{0, 0, x.screen_width(), x.screen_height()};
  if (x.has_monitors() && MonitorFromRandrMonitors(x, monitor)) return monitor;
  if (x.has_randr() && MonitorFromRandrOutputs(x, monitor)) return monitor;
  return Box{0, 0, x.screen_width(), x.screen_height()};
}

// Meant for before the window is mapped, as AskFrameExtents is. When the frame is unknown its
// sizes are 0, and `how` carries the reason into the log line.
void PlaceWindow(XConnection& x, const Box& monitor) {
  const char* how = "";
  const FrameExtents frame = AskFrameExtents(x, how);
  const int outer_width = kAreaWidth + static_cast<int>(frame.left + frame.right);
  const int outer_height = kAreaHeight + static_cast<int>(frame.top + frame.bottom);
  // Half of what the outer size leaves free, counted from the monitor's own corner. An outer width
  // of 648 on a 1920 wide monitor that starts at x 1920 gives 1920 + 636 = 2556. On a monitor
  // smaller than the window the share is negative.
  const int left = monitor.x + (monitor.w - outer_width) / 2;
  const int top = monitor.y + (monitor.h - outer_height) / 2;
  // The window manager puts its frame where the window was asked to go.
  SDL_SetWindowPosition(GameWindow(), left - static_cast<int>(frame.left), top - static_cast<int>(frame.top));
  LogLine(
      "placement: drawing area at (%d,%d), centred by the outer size on the primary monitor %dx%d at (%d,%d); "
      "frame left %u, right %u, top %u, bottom %u (%s)",
      left, top, monitor.w, monitor.h, monitor.x, monitor.y, frame.left, frame.right, frame.top, frame.bottom, how);
}
