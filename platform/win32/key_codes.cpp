/*
 * Tracks held keys in one slot per physical key and flattens them into a snapshot indexed by code.
 * KeyDown stores what Set1CodeForKey returns in the slot PhysicalKey picks, and KeyUp clears that
 * slot without needing the code again. CopyTo then reads the slots, where 0 means up.
 */
#include "key_codes.h"

#include <cstring>

namespace {

// Set-1 codes of the QWERTY positions of A..Z.
constexpr std::uint8_t kLetterCodes[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

constexpr unsigned kVkReturn = 0x0D;
constexpr unsigned kVkShift = 0x10;
constexpr unsigned kVkPause = 0x13;
constexpr unsigned kVkNumLock = 0x90;
constexpr unsigned kVkRightShift = 0xA1;
constexpr std::uint8_t kEnterCode = 0x1C;

bool IsLetterCode(std::uint8_t code) {
  for (std::uint8_t letter : kLetterCodes) {
    if (letter == code) return true;
  }
  return false;
}

}  // namespace

std::uint8_t Set1CodeForKey(unsigned virtual_key, std::uint32_t key_data) {
  if (virtual_key >= 'A' && virtual_key <= 'Z') return kLetterCodes[virtual_key - 'A'];
  if (virtual_key == kVkReturn) return kEnterCode;
  const unsigned scan = (key_data >> 16) & 0xFF;
  const bool extended = (key_data & (1u << 24)) != 0;
  // Windows gives these two the other one's extended flag; DirectInput keeps Pause at 0xC5.
  if (virtual_key == kVkNumLock) return 0x45;
  if (virtual_key == kVkPause) return 0xC5;
  // Some keyboards flag the right Shift as extended.
  if (virtual_key == kVkRightShift || (virtual_key == kVkShift && scan == 0x36)) return 0x36;
  if (scan == 0 || scan >= 0x80) return 0;
  // Bit 7 carries the extended flag, so scan codes from 0x80 up were refused above. Right Ctrl,
  // scan 0x1D extended, becomes 0x9D.
  const auto code = static_cast<std::uint8_t>(scan | (extended ? 0x80 : 0));
  if (IsLetterCode(code)) return 0;
  return code;
}

int KeyboardState::PhysicalKey(std::uint32_t key_data) {
  const int scan = static_cast<int>((key_data >> 16) & 0xFF);
  // Both Ctrl keys share scan 0x1D but get slots 29 and 285; the highest result, 511, still fits
  // kPhysicalKeys.
  return (key_data & (1u << 24)) != 0 ? scan + 256 : scan;
}

void KeyboardState::KeyDown(unsigned virtual_key, std::uint32_t key_data) {
  const std::uint8_t code = Set1CodeForKey(virtual_key, key_data);
  if (code == 0) return;
  const int key = PhysicalKey(key_data);
  // Auto-repeat keeps the code the key first went down as.
  if (pressed_as_[key] != 0) return;
  pressed_as_[key] = code;
  virtual_key_[key] = static_cast<std::uint8_t>(virtual_key);
}

void KeyboardState::KeyUp(unsigned virtual_key, std::uint32_t key_data) {
  const int key = PhysicalKey(key_data);
  if (pressed_as_[key] != 0) {
    pressed_as_[key] = 0;
    return;
  }
  // Injected input may carry no scan code; go by the code instead.
  const std::uint8_t code = Set1CodeForKey(virtual_key, key_data);
  if (code == 0) return;
  // Several slots can hold one code, as both Enter keys do, so this lets go of all of them.
  for (std::uint8_t& pressed : pressed_as_) {
    if (pressed == code) pressed = 0;
  }
}

void KeyboardState::ReleaseAll() { std::memset(pressed_as_, 0, sizeof pressed_as_); }

void KeyboardState::ReleaseKeysUp(bool (*is_down)(unsigned virtual_key)) {
  for (int key = 0; key < kPhysicalKeys; ++key) {
    // A released slot keeps its old virtual key, so virtual_key_ means something only while
    // pressed_as_ is nonzero.
    if (pressed_as_[key] != 0 && !is_down(virtual_key_[key])) pressed_as_[key] = 0;
  }
}

void KeyboardState::CopyTo(std::uint8_t keys[256]) const {
  std::memset(keys, 0, 256);
  for (std::uint8_t code : pressed_as_) {
    // With two keys held under one code, the entry stays 1 until both are up.
    if (code != 0) keys[code] = 1;
  }
}
