// A connection of the layer's own to SDL's X server, for what it does every frame: putting the
// picture and reading the keys. Requests are written to the socket and packets read from it
// directly: Xlib and libxcb poll the socket before every write and read it again after every
// read until it is empty, several system calls a frame that a game at 60 Hz pays for in full.
// libxcb only connects it (authorisation included) and closes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;
// Xlib's Display.
struct _XDisplay;
struct xcb_connection_t;

// The largest request the queue holds.
constexpr std::size_t kXQueueBytes = std::size_t{20} * 1024;

// Writes requests in the connection's byte order, the host's.
void PutX8(std::uint8_t*& at, std::uint8_t value);
void PutX16(std::uint8_t*& at, std::uint16_t value);
void PutX32(std::uint8_t*& at, std::uint32_t value);

class XConnection {
 public:
  using PacketHandler = void (*)(const std::uint8_t* packet);

  XConnection() = default;
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  ~XConnection() { Close(); }

  // Connects to the X server of SDL's `window`; every packet read later goes to `handler`.
  // False, with `why_not` set, when the window is not an X11 one or the server cannot be reached.
  bool Open(SDL_Window* window, PacketHandler handler, std::string& why_not);
  void Close();
  bool is_open() const { return connection_ != nullptr; }
  // The server has gone, or the connection failed.
  bool broken() const { return broken_; }
  // SDL's connection to the same server, and the window, as Xlib names them.
  _XDisplay* sdl_display() const { return sdl_display_; }
  std::uint32_t window() const { return window_; }

  // Room for a request of `bytes` (a multiple of 4) at the end of the queue; queued requests are
  // sent first when it is full. Its number is last_request() until the next request.
  std::uint8_t* QueueRequest(std::size_t bytes);
  std::uint64_t last_request() const { return sent_; }
  // Sends every queued request.
  void Send();
  // True once the server has answered `request` or one sent after it: everything up to it is done.
  bool Answered(std::uint64_t request) const { return answered_ >= request; }
  // Sends the queue and reads until `request`, which draws a reply, an error or an event, is
  // answered, or the connection breaks.
  void WaitUntilAnswered(std::uint64_t request);
  // Returns once the server has carried out every request sent so far.
  void Sync();

  // The frame's one look at the server: which of this connection and SDL's it has written to,
  // in one system call; those are read. Packets on this one are handled, events on SDL's are
  // queued for SDL's pump.
  void ReadBoth();
  // True when events wait in the queue of SDL's connection; no system call.
  bool SdlEventsQueued() const;
  // Moves whatever SDL's connection holds read but not queued (after its round trips) into the
  // queue, where SdlEventsQueued sees it.
  void QueueSdlEvents();
  // X errors the server has reported on this connection so far.
  int errors() const { return errors_; }

  // Reads and handles what the server has sent this connection, without waiting.
  void Read();

 private:
  // Every packet is 32 bytes here: no request the layer sends is answered by more, and no longer
  // event is selected.
  static constexpr std::size_t kPacketBytes = 32;

  void Handle(const std::uint8_t* packet);
  // Waits until the socket can be read or allows `events`, reading it if it can.
  void WaitForSocket(short events);

  _XDisplay* sdl_display_ = nullptr;
  std::uint32_t window_ = 0;
  xcb_connection_t* connection_ = nullptr;
  int socket_ = -1;
  int errors_ = 0;
  bool broken_ = false;
  PacketHandler handler_ = nullptr;
  // Requests sent, and the last one the server is known to have done; the server numbers them
  // modulo 2^16.
  std::uint64_t sent_ = 0;
  std::uint64_t answered_ = 0;
  std::unique_ptr<std::uint8_t[]> queue_;
  std::size_t queued_ = 0;
  std::uint8_t received_[kPacketBytes * 32] = {};
  std::size_t received_bytes_ = 0;
};
