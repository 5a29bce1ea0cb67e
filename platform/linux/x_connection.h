// A connection of the layer's own to SDL's X server, through libxcb, for what it does every
// frame: putting the picture and reading the keys. SDL's connection (Xlib) reads its socket until
// it is empty and syncs after its puts, which costs a play frame several system calls; this one is
// read only when the frame's one poll finds something on it.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

struct SDL_Window;
// Xlib's Display, SDL's connection.
struct _XDisplay;

// Is handed every event read on the connection, errors and GenericEvents included, and takes
// those it wants; the connection itself logs the errors.
class XEventListener {
 public:
  virtual void Take(const xcb_generic_event_t& event) = 0;

 protected:
  ~XEventListener() = default;
};

class XConnection {
 public:
  XConnection() = default;
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  ~XConnection() { Close(); }

  // Connects to the X server of SDL's `window`. False, with `why_not` set, when the window is not
  // an X11 one or the server cannot be reached.
  bool Open(SDL_Window* window, std::string& why_not);
  void Close();
  bool is_open() const { return connection_ != nullptr; }
  xcb_connection_t* connection() const { return connection_; }
  xcb_window_t window() const { return window_; }
  // SDL's connection to the same server, and the name it was opened with.
  _XDisplay* sdl_display() const { return sdl_display_; }
  const char* display_name() const;
  // The largest request the server takes, in bytes.
  std::size_t maximum_request_bytes() const { return maximum_request_bytes_; }

  // Every event read from now on goes to `listener` too, until it stops listening.
  void Listen(XEventListener* listener);
  void StopListening(XEventListener* listener);

  // True once the connection has failed (the server closed it, or it broke); no system call.
  bool broken() const { return error_code() != 0; }
  // libxcb's reason for the failure (XCB_CONN_ERROR and on), 0 while the connection works.
  int error_code() const { return connection_ == nullptr ? 0 : xcb_connection_has_error(connection_); }

  // The frame's one look at the server: which of `socket` (another connection's, -1 for none;
  // not read here), SDL's and, `with_own`, this one it has written to, in one system call that
  // waits for any until the monotonic clock reaches `until_ns` (0: no wait). This one's events
  // are handed on; SDL's are queued for SDL's pump. True when `socket` has something.
  bool WaitAlongside(int socket, bool with_own, std::int64_t until_ns);
  // Hands on the events libxcb has read already (during a reply's wait, say); no system call.
  void HandQueuedEvents();
  // Reads the socket once and hands on what came.
  void ReadEvents();
  // Waits for one event and hands on all that came; false once the connection is broken.
  bool WaitForEvents();
  // True when events wait in the queue of SDL's connection; no system call.
  bool SdlEventsQueued() const;
  // Moves whatever SDL's connection holds read but not queued (after its round trips) into the
  // queue, where SdlEventsQueued sees it.
  void QueueSdlEvents();
  // Returns once the server has carried out every request sent so far.
  void Sync();

  // X errors the server has reported on this connection so far, each logged as it came.
  int errors() const { return errors_; }

 private:
  static constexpr int kListeners = 4;

  // Hands on `event`, then frees it.
  void Hand(xcb_generic_event_t* event);

  _XDisplay* sdl_display_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_connection_t* connection_ = nullptr;
  std::size_t maximum_request_bytes_ = 0;
  XEventListener* listeners_[kListeners] = {};
  int errors_ = 0;
};
