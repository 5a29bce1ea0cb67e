/*
 * Turns SDL's keyboard state into set-1 codes through a table rebuilt for each layout.
 */
#include "sdl_key_source.h"

#include "scan_codes.h"

void SdlKeySource::UpdateKeyMap() {
  SDL_Keycode typed[SDL_NUM_SCANCODES];
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    typed[scancode] = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
  }
  MapSdlKeysToSet1Codes(typed, set1_codes_);
}

void SdlKeySource::MarkHeld(std::uint8_t keys[256]) {
  int count = 0;
  const Uint8* down = SDL_GetKeyboardState(&count);
  for (int scancode = 0; scancode < count && scancode < SDL_NUM_SCANCODES; ++scancode) {
    // Entries are only set, never cleared, so the caller zeroes the array first; code 0 means no
    // key.
    if (down[scancode] && set1_codes_[scancode] != 0) keys[set1_codes_[scancode]] = 1;
  }
}
