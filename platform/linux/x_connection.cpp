#include "x_connection.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "clock.h"
#include "platform_log.h"

bool XConnection::Open(SDL_Window* window, std::string& why_not) {
  Close();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    why_not = "the window is not an X11 one";
    return false;
  }
  connection_ = xcb_connect(DisplayString(info.info.x11.display), nullptr);
  if (xcb_connection_has_error(connection_)) {
    why_not = "no second connection to the X server";
    Close();
    return false;
  }
  sdl_display_ = info.info.x11.display;
  window_ = static_cast<xcb_window_t>(info.info.x11.window);
  // In units of 4 bytes.
  maximum_request_bytes_ = std::size_t{4} * xcb_get_maximum_request_length(connection_);
  errors_ = 0;
  return true;
}

void XConnection::Close() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
  connection_ = nullptr;
  sdl_display_ = nullptr;
  window_ = 0;
  for (XEventListener*& listener : listeners_) listener = nullptr;
}

void XConnection::Listen(XEventListener* listener) {
  for (XEventListener*& slot : listeners_) {
    if (slot == nullptr || slot == listener) {
      slot = listener;
      return;
    }
  }
}

void XConnection::StopListening(XEventListener* listener) {
  for (XEventListener*& slot : listeners_) {
    if (slot == listener) slot = nullptr;
  }
}

void XConnection::Hand(xcb_generic_event_t* event) {
  if (event->response_type == 0) {
    const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
    ++errors_;
    LogLine("X error on the layer's own connection: code %u, major opcode %u, minor opcode %u, sequence %u",
            error->error_code, error->major_code, error->minor_code, error->full_sequence);
  }
  for (XEventListener* listener : listeners_) {
    if (listener != nullptr) listener->Take(*event);
  }
  std::free(event);
}

void XConnection::HandQueuedEvents() {
  while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) Hand(event);
}

void XConnection::ReadEvents() {
  // libxcb reads the socket only when nothing is queued.
  HandQueuedEvents();
  if (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) Hand(event);
  HandQueuedEvents();
}

bool XConnection::WaitForEvents() {
  xcb_generic_event_t* event = xcb_wait_for_event(connection_);
  if (event == nullptr) return false;
  Hand(event);
  HandQueuedEvents();
  return true;
}

bool XConnection::WaitAlongside(int socket, bool with_own, std::int64_t until_ns) {
  const std::int64_t left_ns = until_ns == 0 ? 0 : std::max<std::int64_t>(0, until_ns - MonotonicNowNs());
  const timespec wait{static_cast<time_t>(left_ns / 1'000'000'000), static_cast<long>(left_ns % 1'000'000'000)};
  // poll skips a negative descriptor.
  pollfd sockets[3] = {{socket, POLLIN, 0},
                       {ConnectionNumber(sdl_display_), POLLIN, 0},
                       {xcb_get_file_descriptor(connection_), POLLIN, 0}};
  const bool any = ppoll(sockets, with_own ? 3 : 2, &wait, nullptr) > 0;
  if (any && sockets[1].revents != 0) QueueSdlEvents();
  if (with_own) {
    if (any && sockets[2].revents != 0) {
      ReadEvents();
    } else {
      HandQueuedEvents();
    }
  }
  return any && sockets[0].revents != 0;
}

const char* XConnection::display_name() const { return DisplayString(sdl_display_); }

bool XConnection::SdlEventsQueued() const { return XEventsQueued(sdl_display_, QueuedAlready) > 0; }

void XConnection::QueueSdlEvents() { XEventsQueued(sdl_display_, QueuedAfterReading); }

void XConnection::Sync() {
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}
