// Set-1 scan codes (the DirectInput key codes) for SDL's keys.
#pragma once

#include <SDL.h>

#include <cstdint>

// Fills codes[scancode] with the code the key snapshot reports that key under (0: none), from
// typed[scancode], the key it types in the active layout. A key typing a letter is reported as
// that letter's key, any other key by its position, unless another key types the letter of that
// position (AZERTY's comma sits where QWERTY's M is), so that it never passes for a letter.
void MapKeysToSet1Codes(const SDL_Keycode typed[SDL_NUM_SCANCODES], std::uint8_t codes[SDL_NUM_SCANCODES]);
