// A way of reading which keys are held: the layer picks one at start-up, and again when the one
// it used can no longer read them.
#pragma once

#include <cstdint>

class KeySource {
 public:
  // Works out again which code each key is reported under, after the keymap or layout changed.
  virtual void UpdateKeyMap() = 0;
  // The window lost the keyboard focus: no key counts as held any more.
  virtual void ReleaseAll() = 0;
  // The window has the keyboard focus: the keys held are those the X server has down now.
  virtual void ReadHeld() = 0;
  // True once after any key went down or up since the last call, where SDL's events do not tell.
  virtual bool TakeChanged() = 0;
  // Sets keys[code] to 1 for the set-1 code of every held key.
  virtual void MarkHeld(std::uint8_t keys[256]) = 0;

 protected:
  ~KeySource() = default;
};
