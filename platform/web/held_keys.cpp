/*
 * Turns browser key events into scan codes and keeps the set now held. Down stores the scan code
 * found at the press under the event's code, Up removes it by that code alone, and Read marks what
 * remains.
 */
#include "held_keys.h"

#include <cstring>

namespace {

// A to Z.
constexpr std::uint8_t kLetterScanCodes[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};
constexpr std::uint8_t kEnterScanCode = 0x1C;

}  // namespace

int GameKeyScanCode(const char* key, const char* code) {
  if (std::strcmp(code, "Enter") == 0 || std::strcmp(code, "NumpadEnter") == 0) return kEnterScanCode;
  // Names such as "Shift" are longer than one character and end here.
  if (key[0] == '\0' || key[1] != '\0') return 0;
  if (key[0] >= 'a' && key[0] <= 'z') return kLetterScanCodes[key[0] - 'a'];
  if (key[0] >= 'A' && key[0] <= 'Z') return kLetterScanCodes[key[0] - 'A'];
  return 0;
}

bool HeldKeys::Down(const char* key, const char* code, bool repeat) {
  const int scan_code = GameKeyScanCode(key, code);
  if (scan_code == 0) return false;
  // A repeat adds nothing, so after ReleaseAll a key still held down stays released until it is
  // pressed anew.
  if (repeat) return true;
  // A second keydown of a code without its keyup (a keyup the page never saw) replaces it.
  Up(code);
  if (count_ == kCapacity || std::strlen(code) >= kCodeBytes) return true;
  std::strcpy(held_[count_].code, code);
  held_[count_].scan_code = static_cast<std::uint8_t>(scan_code);
  ++count_;
  return true;
}

bool HeldKeys::Up(const char* code) {
  for (int i = 0; i < count_; ++i) {
    if (std::strcmp(held_[i].code, code) != 0) continue;
    // The last entry fills the gap, so order is not kept.
    held_[i] = held_[--count_];
    return true;
  }
  return false;
}

void HeldKeys::Read(std::uint8_t keys[256]) const {
  // Other slots are left untouched.
  for (int i = 0; i < count_; ++i) keys[held_[i].scan_code] = 1;
}
