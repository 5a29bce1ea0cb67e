// The backend's one libxcb connection to the X server of SDL's window. It puts the picture, asks
// for the vertical blank through Present, hears RandR's screen changes and reads the held keys.
// SDL's own connection (Xlib) serves the window's events; both sockets are read in one poll.
#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <string>

class XConnection {
 public:
  XConnection() = default;
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  ~XConnection() { Close(); }

  // Connects to `display` for `window`, makes the GC the puts go through and asks for Present
  // and RandR where the server has them. False, with `why_not` set, when it cannot put on the
  // window at all.
  bool Open(const char* display, xcb_window_t window, std::string& why_not);
  void Close();
  bool is_open() const { return c_ != nullptr; }
  // The connection broke, or the server refused one of its requests (another client freed the
  // GC, say): what the window shows is in doubt. No system call.
  bool failed() const { return c_ != nullptr && (xcb_connection_has_error(c_) != 0 || errors_ > 0); }
  // Why it failed, for Log.txt.
  std::string failure() const;

  xcb_connection_t* connection() const { return c_; }
  xcb_window_t window() const { return window_; }
  xcb_window_t root() const { return root_; }
  xcb_gcontext_t gc() const { return gc_; }
  const xcb_setup_t* setup() const { return xcb_get_setup(c_); }
  // The window's depth and visual, and the pixmap format of that depth.
  std::uint8_t depth() const { return depth_; }
  const xcb_visualtype_t& visual() const { return visual_; }
  const xcb_format_t& pixmap_format() const { return pixmap_format_; }
  // The largest request the server takes, in bytes.
  std::size_t maximum_request_bytes() const { return maximum_request_bytes_; }

  // Waits until the monotonic clock reaches `until_ns` (0: no wait, -1: no deadline) for this
  // connection or `other_socket` (-1: none) to have something, in one system call, and handles
  // this connection's events. True when `other_socket` has something.
  bool Poll(int other_socket, std::int64_t until_ns);
  // Handles the events libxcb has read already, during a reply's wait say; no system call.
  void HandleQueuedEvents();
  // Takes one event read on the connection: an error, a blank, a screen change.
  void Take(const xcb_generic_event_t& event);

  // --- The vertical blank.
  // Why there is none, empty where Present serves.
  const std::string& no_blank() const { return no_blank_; }
  bool has_blank() const { return no_blank_.empty(); }
  // Once fewer than two blanks after the last one taken are asked for, asks for those up to
  // eight after it (before the first blank: the next one); they go with the next flush, so that
  // most frames send nothing for them.
  void AskAhead();
  // No blank after the last one taken has come.
  bool blank_waiting() const { return !seen_any_ || latest_msc_ <= taken_msc_; }
  // A frame is shown at the latest blank come: the blanks come so far are past.
  void TakeBlanksCome() { taken_msc_ = latest_msc_; }
  // When the latest blank was, on the monotonic clock (the server's Present clock on Linux).
  std::int64_t latest_blank_ns() const { return static_cast<std::int64_t>(latest_ust_) * 1000; }
  // The counter of the latest blank come.
  std::uint64_t latest_msc() const { return latest_msc_; }

  // True once after RandR told of a change of the screen.
  bool TakeScreenChanged();
  // The screen's size as RandR told it last, else as it was at the connection's start.
  int screen_width() const { return screen_width_; }
  int screen_height() const { return screen_height_; }
  // Whether RandR 1.5's monitors are there to ask for.
  bool has_monitors() const { return randr_minor_ >= 5; }
  bool has_randr() const { return randr_major_ >= 1 && randr_minor_ >= 2; }

  // The window's key events come to this connection from now on; false, with `why_not` set,
  // where the server refuses.
  bool SelectKeyEvents(std::string& why_not);
  // The keys down now, by X key code; false when the server did not answer.
  bool ReadHeldKeys(bool held[256]);

  // Waits until the property `atom` of the window changes, or the monotonic clock reaches
  // `until_ns`; false at the deadline.
  bool WaitForPropertyChange(xcb_atom_t atom, std::int64_t until_ns);

 private:
  // Takes `event`, then frees it.
  void Handle(xcb_generic_event_t* event);
  void TakeCompleteNotify(const xcb_generic_event_t& event);
  bool OpenBlank();
  void OpenRandr();

  static constexpr std::uint64_t kAskedAtLeast = 2;
  static constexpr std::uint64_t kAskedAtMost = 8;

  // Largest first, so that the members pack.
  xcb_connection_t* c_ = nullptr;
  std::size_t maximum_request_bytes_ = 0;
  // The blank: the highest counter asked for, the last one taken, the latest come and when.
  std::uint64_t asked_msc_ = 0;
  std::uint64_t taken_msc_ = 0;
  std::uint64_t latest_msc_ = 0;
  std::uint64_t latest_ust_ = 0;
  std::string no_blank_;
  xcb_window_t window_ = 0;
  xcb_window_t root_ = 0;
  xcb_gcontext_t gc_ = 0;
  int errors_ = 0;
  std::uint32_t present_event_id_ = 0;
  std::uint32_t serial_ = 0;
  std::uint32_t randr_major_ = 0;
  std::uint32_t randr_minor_ = 0;
  int screen_width_ = 0;
  int screen_height_ = 0;
  xcb_atom_t awaited_property_ = 0;
  xcb_visualtype_t visual_{};
  std::uint8_t depth_ = 0;
  std::uint8_t present_opcode_ = 0;
  // The first ask (for the next blank) is out, and its answer came.
  bool asked_first_ = false;
  bool seen_any_ = false;
  std::uint8_t randr_first_event_ = 0;
  bool screen_changed_ = false;
  bool property_changed_ = false;
  xcb_format_t pixmap_format_{};
};
