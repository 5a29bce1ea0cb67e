// The game's keys held down in a page, from the document's keydown and keyup events: a letter by
// the character it types (KeyboardEvent.key) in either case, both Enter keys by their code.
// A key goes up by its code, as the character it types may have changed meanwhile (Shift, Caps
// Lock, another layout).
#pragma once

#include <cstdint>

class HeldKeys {
 public:
  // A keydown: true when it is one of the game's keys, which the page keeps from the browser.
  bool Down(const char* key, const char* code, bool repeat);
  // A keyup: true when it lets one of the game's keys go.
  bool Up(const char* code);
  void ReleaseAll() { count_ = 0; }
  // Sets keys[scan code] to 1 for every key held.
  void Read(std::uint8_t keys[256]) const;

 private:
  static constexpr int kCapacity = 16;
  static constexpr int kCodeBytes = 32;
  struct Held {
    char code[kCodeBytes];
    std::uint8_t scan_code;
  };
  Held held_[kCapacity];
  int count_ = 0;
};

// The set-1 scan code of the game's key that `key` and `code` stand for, 0 for another key.
int GameKeyScanCode(const char* key, const char* code);
