/*
 * Speaks the X11 protocol directly over the socket of a second connection. Requests gather in
 * queue_ until Send writes them; Read cuts the incoming bytes into packets, and Handle advances
 * answered_ from each packet's sequence number before passing it on. The waiting calls poll and
 * read until answered_ reaches the wanted request. A socket failure sets broken_, which ends these
 * loops and stays set until the next successful Open.
 */
#include "x_connection.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/socket.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr std::uint8_t kErrorPacket = 0;
constexpr std::uint8_t kGetInputFocus = 43;

}  // namespace

void PutX8(std::uint8_t*& at, std::uint8_t value) { *at++ = value; }

void PutX16(std::uint8_t*& at, std::uint16_t value) {
  std::memcpy(at, &value, sizeof value);
  at += sizeof value;
}

void PutX32(std::uint8_t*& at, std::uint32_t value) {
  std::memcpy(at, &value, sizeof value);
  at += sizeof value;
}

bool XConnection::Open(SDL_Window* window, PacketHandler handler, std::string& why_not) {
  Close();
  SDL_SysWMinfo info;
  // SDL checks this version before it fills in the structure, so it must be set before the query.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    why_not = "the window is not an X11 one";
    return false;
  }
  sdl_display_ = info.info.x11.display;
  window_ = static_cast<std::uint32_t>(info.info.x11.window);
  connection_ = xcb_connect(DisplayString(sdl_display_), nullptr);
  // xcb_connect returns an object even on failure, so the error is asked for separately and Close
  // still has to release it.
  if (xcb_connection_has_error(connection_)) {
    why_not = "no second connection to the X server";
    Close();
    return false;
  }
  socket_ = xcb_get_file_descriptor(connection_);
  handler_ = handler;
  broken_ = false;
  errors_ = 0;
  // libxcb sends no request while connecting.
  sent_ = 0;
  answered_ = 0;
  queue_ = std::make_unique_for_overwrite<std::uint8_t[]>(kXQueueBytes);
  queued_ = 0;
  received_bytes_ = 0;
  return true;
}

void XConnection::Close() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
  connection_ = nullptr;
  sdl_display_ = nullptr;
  window_ = 0;
  socket_ = -1;
  queue_.reset();
  queued_ = 0;
}

std::uint8_t* XConnection::QueueRequest(std::size_t bytes) {
  // With 20,468 bytes queued, 28 more would pass 20,480, so the queue is sent and the request
  // starts at offset 0. The caller must fill its request in before anything sends the queue.
  if (queued_ + bytes > kXQueueBytes) Send();
  std::uint8_t* request = queue_.get() + queued_;
  queued_ += bytes;
  ++sent_;
  return request;
}

void XConnection::Send() {
  const std::uint8_t* data = queue_.get();
  std::size_t left = queued_;
  // Reset up front, so the queue counts as empty even if the connection breaks halfway and the
  // rest is dropped.
  queued_ = 0;
  while (left > 0 && !broken_) {
    const ssize_t count = send(socket_, data, left, MSG_NOSIGNAL);
    if (count > 0) {
      data += count;
      left -= static_cast<std::size_t>(count);
    } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      WaitForSocket(POLLOUT);
    } else if (count == 0 || errno != EINTR) {
      // An interrupted call falls through and is tried again; any other error ends the connection.
      broken_ = true;
    }
  }
}

void XConnection::Read() {
  while (!broken_) {
    // Never 0: less than one packet is carried over, and the buffer holds 32.
    const std::size_t room = sizeof received_ - received_bytes_;
    const ssize_t count = recv(socket_, received_ + received_bytes_, room, MSG_DONTWAIT);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (count <= 0) {
      broken_ = true;
      return;
    }
    received_bytes_ += static_cast<std::size_t>(count);
    std::size_t handled = 0;
    for (; handled + kPacketBytes <= received_bytes_; handled += kPacketBytes) Handle(received_ + handled);
    // An incomplete packet moves to the front for the next read to finish: 70 bytes make two
    // packets and leave 6.
    std::memmove(received_, received_ + handled, received_bytes_ - handled);
    received_bytes_ -= handled;
    // A read that left room took everything there was: no second call to learn that.
    if (static_cast<std::size_t>(count) < room) return;
  }
}

void XConnection::Handle(const std::uint8_t* packet) {
  if (packet[0] == kErrorPacket) ++errors_;
  // The packet answers or follows the request the server numbers so, modulo 2^16: one of the
  // 2^16 sent last, as the connection is read every frame.
  std::uint16_t sequence;
  std::memcpy(&sequence, packet + 2, sizeof sequence);
  // Example: with sent_ at 65,540 (4 in 16 bits) and sequence 65,534, the difference wraps to 6,
  // giving request 65,534.
  const std::uint64_t request = sent_ - static_cast<std::uint16_t>(static_cast<std::uint16_t>(sent_) - sequence);
  if (request > answered_) answered_ = request;
  // The packet lies in the receive buffer, so the pointer holds only during this call.
  handler_(packet);
}

void XConnection::WaitUntilAnswered(std::uint64_t request) {
  Send();
  while (!Answered(request) && !broken_) WaitForSocket(0);
}

void XConnection::Sync() {
  // GetInputFocus changes nothing but draws a reply, and the server takes a connection's requests
  // in order, so that reply proves the earlier ones done.
  std::uint8_t* at = QueueRequest(4);
  PutX8(at, kGetInputFocus);
  PutX8(at, 0);
  PutX16(at, 1);
  WaitUntilAnswered(sent_);
}

void XConnection::ReadBoth() {
  pollfd sockets[2] = {{socket_, POLLIN, 0}, {ConnectionNumber(sdl_display_), POLLIN, 0}};
  if (poll(sockets, 2, 0) <= 0) return;
  // Any event counts, not just POLLIN, so a hang-up also reaches Read, which then marks the
  // connection broken.
  if (sockets[0].revents != 0) Read();
  if (sockets[1].revents != 0) QueueSdlEvents();
}

bool XConnection::SdlEventsQueued() const { return XEventsQueued(sdl_display_, QueuedAlready) > 0; }

void XConnection::QueueSdlEvents() { XEventsQueued(sdl_display_, QueuedAfterReading); }

void XConnection::WaitForSocket(short events) {
  pollfd watched{socket_, static_cast<short>(POLLIN | events), 0};
  if (poll(&watched, 1, -1) < 0) {
    // A signal only ends this wait early; the callers loop and check their condition again.
    if (errno != EINTR) broken_ = true;
    return;
  }
  // Reading while a write waits too: the server may itself be waiting to write to this client.
  if ((watched.revents & (POLLIN | POLLHUP | POLLERR)) != 0) Read();
}
