/*
 * Turns keys into DirectInput-style set-1 codes in two steps: first by where a key sits, then by
 * the letter it types in the active layout. Two constant tables give the position step, one keyed
 * by SDL scancode and one by Linux evdev number, and the same physical key gets the same code from
 * either. The letter step takes those positions together with the typed letters, so SDL's and X's
 * key arrays go through one shared routine. Code 0 means "no code" throughout, and ReadKeys skips
 * keys that have it.
 */
#include "scan_codes.h"

namespace {

// Several scancodes may share one code, as Return and keypad Enter share 0x1C, so the table reads
// one way only: a code does not name a single key.
struct PositionCode {
  SDL_Scancode scancode;
  std::uint8_t code;
};

// Keys with an E0 prefix in set 1 carry 0x80 in their DirectInput code, except the keypad
// Enter, which the game takes as the main Enter.
constexpr PositionCode kPositionCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_LANG3, 0x70},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
    {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_KP_ENTER, 0x1C},
    {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
};

// Linux's numbers for the keys beyond the main block, the keypad and F1 to F12, whose numbers
// are their set-1 codes.
constexpr struct {
  // Written in decimal, unlike the codes; X key codes must have their offset of 8 taken off before
  // they are compared with it.
  int evdev;
  std::uint8_t code;
} kEvdevExtendedCodes[] = {
    {89, 0x73},   // RO
    {90, 0x70},   // Katakana
    {92, 0x79},   // Henkan
    {94, 0x7B},   // Muhenkan
    {96, 0x1C},   // keypad Enter
    {97, 0x9D},   // right Ctrl
    {98, 0xB5},   // keypad /
    {99, 0xB7},   // SysRq / Print Screen
    {100, 0xB8},  // right Alt
    {102, 0xC7},  // Home
    {103, 0xC8},  // Up
    {104, 0xC9},  // Page Up
    {105, 0xCB},  // Left
    {106, 0xCD},  // Right
    {107, 0xCF},  // End
    {108, 0xD0},  // Down
    {109, 0xD1},  // Page Down
    {110, 0xD2},  // Insert
    {111, 0xD3},  // Delete
    {117, 0x8D},  // keypad =
    {119, 0xC5},  // Pause
    {124, 0x7D},  // Yen
    {125, 0xDB},  // left Windows
    {126, 0xDC},  // right Windows
    {127, 0xDD},  // Menu
};

}  // namespace

// Searches the table from the top and returns the first match, or 0 for a scancode that is not
// listed.
std::uint8_t Set1CodeAtSdlPosition(SDL_Scancode scancode) {
  for (const PositionCode& entry : kPositionCodes) {
    if (entry.scancode == scancode) return entry.code;
  }
  return 0;
}

// Numbers in the two ranges are returned unchanged: 30 is 0x1E, the A position. 84 and 85 lie
// between the ranges and are in no table entry, so they give 0, as negative numbers do.
std::uint8_t Set1CodeAtEvdevPosition(int evdev) {
  if ((evdev >= 0x01 && evdev <= 0x53) || (evdev >= 0x56 && evdev <= 0x58)) return static_cast<std::uint8_t>(evdev);
  for (const auto& entry : kEvdevExtendedCodes) {
    if (entry.evdev == evdev) return entry.code;
  }
  return 0;
}

// Each letter[key] must be 0 or 'a' to 'z', since it indexes a 26-entry array. On a French layout
// the key at Q's position types 'a' and so gets 0x1E, A's code. Two keys that type the same letter
// both get its code, and a layout that types no Latin letters leaves every key at its position's
// code.
void MapKeysToSet1Codes(const std::uint8_t position[], const char letter[], int count, std::uint8_t codes[]) {
  // SDL's letter scancodes run A..Z in order.
  std::uint8_t letter_codes[26];
  for (int i = 0; i < 26; ++i) letter_codes[i] = Set1CodeAtSdlPosition(static_cast<SDL_Scancode>(SDL_SCANCODE_A + i));
  const auto letter_code = [&](char typed) { return letter_codes[typed - 'a']; };
  bool letter_typed_elsewhere[256] = {};
  // This pass has to finish before codes are given out, because the key that types a letter may
  // come later in the array than the key sitting at that letter's position.
  for (int key = 0; key < count; ++key) {
    if (letter[key] != 0 && letter_code(letter[key]) != position[key])
      letter_typed_elsewhere[letter_code(letter[key])] = true;
  }
  for (int key = 0; key < count; ++key) {
    if (letter[key] != 0) {
      codes[key] = letter_code(letter[key]);
    } else {
      // Keeps a key that types no letter from posing as one: where 'm' is typed at the semicolon
      // position and M's position types a comma, 0x32 belongs to the former and the comma key gets
      // 0.
      codes[key] = letter_typed_elsewhere[position[key]] ? 0 : position[key];
    }
  }
}

void MapSdlKeysToSet1Codes(const SDL_Keycode typed[SDL_NUM_SCANCODES], std::uint8_t codes[SDL_NUM_SCANCODES]) {
  std::uint8_t position[SDL_NUM_SCANCODES];
  char letter[SDL_NUM_SCANCODES];
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    position[scancode] = Set1CodeAtSdlPosition(static_cast<SDL_Scancode>(scancode));
    // SDL's letter keycodes are the lower-case ASCII values, so the cast is exact within this
    // range; larger keycodes, such as those of function keys, would not fit a char and become 0.
    letter[scancode] =
        typed[scancode] >= SDLK_a && typed[scancode] <= SDLK_z ? static_cast<char>(typed[scancode]) : '\0';
  }
  MapKeysToSet1Codes(position, letter, SDL_NUM_SCANCODES, codes);
}
