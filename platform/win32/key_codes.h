// The key snapshot from Windows key messages: set-1 scan codes (the DirectInput key codes),
// with letter keys under the letter they type in the active layout.
#pragma once

#include <cstdint>

// The code a key message reports its key under, 0 for none. `virtual_key` is the message's
// wParam, `key_data` its lParam (scan code in bits 16..23, extended-key flag in bit 24).
// Virtual keys 'A'..'Z' follow the layout, so they give the letter's code wherever the key
// sits; a key that types no letter never passes for one (AZERTY's comma sits where QWERTY's M
// is); both Enter keys give 0x1C; every other key gives its physical scan code.
std::uint8_t Set1CodeForKey(unsigned virtual_key, std::uint32_t key_data);

class KeyboardState {
 public:
  void KeyDown(unsigned virtual_key, std::uint32_t key_data);
  // Releases what the physical key went down as, even if the layout changed meanwhile.
  void KeyUp(unsigned virtual_key, std::uint32_t key_data);
  // Focus went elsewhere: its key-up messages will not come here.
  void ReleaseAll();
  // Lets go of every key held whose virtual key `is_down` finds up: the system's move and menu
  // loops take the key-up messages that come while they run. Asks nothing while no key is held.
  void ReleaseKeysUp(bool (*is_down)(unsigned virtual_key));
  // keys[code] is 1 while a key reported under `code` is down, else 0.
  void CopyTo(std::uint8_t keys[256]) const;

 private:
  static constexpr int kPhysicalKeys = 512;
  static int PhysicalKey(std::uint32_t key_data);

  // Per physical key (scan code, plus 256 when extended): the code it went down as, 0 when up,
  // and the virtual key it went down with.
  std::uint8_t pressed_as_[kPhysicalKeys] = {};
  std::uint8_t virtual_key_[kPhysicalKeys] = {};
};
