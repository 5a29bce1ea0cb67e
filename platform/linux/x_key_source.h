// Which keys are held on SDL's X11 window, read on the layer's own connection, so that neither
// SDL nor Xlib handles a key event: for each one SDL's pump makes several system calls and sets
// a window property, which the X server then reports back; under steady typing that cost more
// than the rest of the frame. Keys are placed as Linux's evdev numbers them (the X key code less
// 8), as current X servers do; letters follow the active layout.
#pragma once

#include <cstdint>
#include <string>

#include "key_source.h"
#include "x_connection.h"

class XKeySource final : public KeySource, public XEventListener {
 public:
  XKeySource() = default;
  XKeySource(const XKeySource&) = delete;
  XKeySource& operator=(const XKeySource&) = delete;
  ~XKeySource() { Close(); }

  // Takes the window's key events to `connection`, which is open, from now on, repeating as
  // presses alone while a key is held; false, with `why_not` set, when the server cannot.
  bool Open(XConnection& connection, std::string& why_not);
  // Gives the key events back to SDL.
  void Close();

  void UpdateKeyMap() override;
  void ReleaseAll() override;
  void ReadHeld() override;
  bool TakeChanged() override;
  void MarkHeld(std::uint8_t keys[256]) override;

  // Notes a key going down or up, sent by another client or by the server alike.
  void Take(const xcb_generic_event_t& event) override;

 private:
  // X key codes run up to 255.
  static constexpr int kKeyCodes = 256;

  XConnection* connection_ = nullptr;
  // What SDL's connection asked of the window, key events included.
  long sdl_event_mask_ = 0;
  bool held_[kKeyCodes] = {};
  bool changed_ = true;
  std::uint8_t codes_[kKeyCodes] = {};
};
