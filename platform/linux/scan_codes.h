// Set-1 scan codes (the DirectInput key codes) for the keys of SDL and of an X server.
#pragma once

#include <SDL.h>

#include <cstdint>

// The set-1 code of the key at SDL's `scancode` position on the keyboard; 0 for none.
std::uint8_t Set1CodeAtSdlPosition(SDL_Scancode scancode);
// The set-1 code of the key Linux's evdev numbers `evdev` (an X server's key code less 8).
std::uint8_t Set1CodeAtEvdevPosition(int evdev);

// Fills codes[key] for `count` keys with the code the key snapshot reports that key under (0:
// none), from position[key], the set-1 code of its place, and letter[key], the letter 'a' to
// 'z' it types in the active layout (0: none). A key typing a letter is reported as that
// letter's key, any other key by its position, unless another key types the letter of that
// position (AZERTY's comma sits where QWERTY's M is), so that it never passes for a letter.
void MapKeysToSet1Codes(const std::uint8_t position[], const char letter[], int count, std::uint8_t codes[]);

// MapKeysToSet1Codes for SDL's keys, from typed[scancode], the key each types in the active layout.
void MapSdlKeysToSet1Codes(const SDL_Keycode typed[SDL_NUM_SCANCODES], std::uint8_t codes[SDL_NUM_SCANCODES]);
