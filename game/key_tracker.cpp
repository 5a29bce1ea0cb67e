#include <cstdint>
#include <limits>

#include "game.h"

std::int32_t KeyPressCount[256];
Letter TypedLetter = kNoLetter;

void UpdateKeyCounters(const std::uint8_t keys[256]) {
  for (int code = 0; code < 256; ++code) {
    std::int32_t& count = KeyPressCount[code];
    // Saturate: a key held for 2^31 frames must not overflow, and 1 must keep meaning "new".
    if (keys[code] == 0) {
      count = 0;
    } else if (count < std::numeric_limits<std::int32_t>::max()) {
      ++count;
    }
  }
}

void DecodeTypedLetter() {
  for (Letter letter = 0; letter < kLetterCount; ++letter) {
    if (KeyPressCount[kLetterKeyCodes[letter]] == 1) {
      TypedLetter = letter;
      return;
    }
  }
}
