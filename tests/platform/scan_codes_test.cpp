/*
 * Checks the table that turns SDL key positions into one-byte key codes. The first four tests fill
 * an array with what every key types, starting from UsLayout and overwriting some entries, and
 * compare entries of the table that Map returns. Letter keys are expected to follow what they
 * type, other keys their position. The last test leaves the layout out and compares two position
 * lookups, one by evdev number and one by SDL scancode.
 */
#include "scan_codes.h"

#include <gtest/gtest.h>

#include "game.h"

namespace {

// What each key types on a US layout: letters on their own positions, other keys no letter.
void UsLayout(SDL_Keycode typed[SDL_NUM_SCANCODES]) {
  // The macro sets bit 30, so no position passes for a typed character: scancode 4 becomes
  // 0x40000004, while SDLK_a is 0x61.
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    typed[scancode] = SDL_SCANCODE_TO_KEYCODE(scancode);
  }
  // Both SDL ranges run from A to Z without gaps, so one offset serves both.
  for (int letter = 0; letter < 26; ++letter) typed[SDL_SCANCODE_A + letter] = SDLK_a + letter;
  typed[SDL_SCANCODE_SEMICOLON] = SDLK_SEMICOLON;
  typed[SDL_SCANCODE_COMMA] = SDLK_COMMA;
}

// The struct lets Map return the array by value.
struct Mapping {
  std::uint8_t codes[SDL_NUM_SCANCODES];
};

Mapping Map(const SDL_Keycode typed[SDL_NUM_SCANCODES]) {
  // Starts uninitialised: the mapping call has to write every entry a test reads, the zeros too.
  Mapping mapping;
  MapSdlKeysToSet1Codes(typed, mapping.codes);
  return mapping;
}

TEST(ScanCodes, UsLayoutGivesTheGamesLetterCodesAndBothEnterKeys) {
  SDL_Keycode typed[SDL_NUM_SCANCODES];
  UsLayout(typed);
  const Mapping mapping = Map(typed);
  for (int letter = 0; letter < kLetterCount; ++letter) {
    EXPECT_EQ(mapping.codes[SDL_SCANCODE_A + letter], kLetterKeyCodes[letter]) << kAlphabetText[letter];
  }
  EXPECT_EQ(mapping.codes[SDL_SCANCODE_RETURN], kEnterKeyCode);
  EXPECT_EQ(mapping.codes[SDL_SCANCODE_KP_ENTER], kEnterKeyCode);
}

TEST(ScanCodes, OtherKeysAreReportedByPosition) {
  SDL_Keycode typed[SDL_NUM_SCANCODES];
  UsLayout(typed);
  const Mapping mapping = Map(typed);
  // Codes from 0x80 up are the keys that set 1 prefixes with E0, with bit 7 set instead: right
  // Ctrl is 0x1D + 0x80 = 0x9D. This keeps Up (0xC8) apart from keypad 8 (0x48).
  const struct {
    SDL_Scancode scancode;
    std::uint8_t code;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02},      {SDL_SCANCODE_0, 0x0B},     {SDL_SCANCODE_LSHIFT, 0x2A},
      {SDL_SCANCODE_SPACE, 0x39},  {SDL_SCANCODE_F12, 0x58},    {SDL_SCANCODE_KP_7, 0x47},  {SDL_SCANCODE_RCTRL, 0x9D},
      {SDL_SCANCODE_UP, 0xC8},     {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_UNKNOWN, 0},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(mapping.codes[entry.scancode], entry.code) << SDL_GetScancodeName(entry.scancode);
  }
}

TEST(ScanCodes, LettersFollowTheActiveLayout) {
  // French AZERTY: A and Q swapped, Z and W swapped, M where QWERTY has the semicolon and a
  // comma where QWERTY has M.
  SDL_Keycode typed[SDL_NUM_SCANCODES];
  UsLayout(typed);
  typed[SDL_SCANCODE_Q] = SDLK_a;
  typed[SDL_SCANCODE_A] = SDLK_q;
  typed[SDL_SCANCODE_W] = SDLK_z;
  typed[SDL_SCANCODE_Z] = SDLK_w;
  typed[SDL_SCANCODE_SEMICOLON] = SDLK_m;
  typed[SDL_SCANCODE_M] = SDLK_COMMA;
  const Mapping mapping = Map(typed);
  EXPECT_EQ(mapping.codes[SDL_SCANCODE_Q], 0x1E);          // types A
  EXPECT_EQ(mapping.codes[SDL_SCANCODE_A], 0x10);          // types Q
  EXPECT_EQ(mapping.codes[SDL_SCANCODE_W], 0x2C);          // types Z
  EXPECT_EQ(mapping.codes[SDL_SCANCODE_Z], 0x11);          // types W
  EXPECT_EQ(mapping.codes[SDL_SCANCODE_SEMICOLON], 0x32);  // types M
  // Position alone would give this key 0x32, which the semicolon key already has here.
  EXPECT_EQ(mapping.codes[SDL_SCANCODE_M], 0);             // the comma must not pass for M
}

TEST(ScanCodes, LayoutWithoutLatinLettersFallsBackToPositions) {
  SDL_Keycode typed[SDL_NUM_SCANCODES];
  UsLayout(typed);
  // The values 0x430 to 0x449 contain no Latin letter. Positions stand in only then; on AZERTY the
  // single key that lost its letter gets 0.
  for (int letter = 0; letter < 26; ++letter) typed[SDL_SCANCODE_A + letter] = 0x430 + letter;  // Cyrillic
  const Mapping mapping = Map(typed);
  for (int letter = 0; letter < kLetterCount; ++letter) {
    EXPECT_EQ(mapping.codes[SDL_SCANCODE_A + letter], kLetterKeyCodes[letter]) << kAlphabetText[letter];
  }
}

// An X server's keys, numbered as Linux numbers them, land on the same codes as SDL's.
TEST(ScanCodes, EvdevPositionsGiveTheSameCodesAsSdlPositions) {
  // Up to 88 the evdev numbers equal the set 1 codes; later ones need translating, as Up is 103
  // but 0xC8.
  const struct {
    int evdev;
    SDL_Scancode scancode;
  } cases[] = {
      {1, SDL_SCANCODE_ESCAPE},
      {28, SDL_SCANCODE_RETURN},
      {30, SDL_SCANCODE_A},
      {44, SDL_SCANCODE_Z},
      {57, SDL_SCANCODE_SPACE},
      {83, SDL_SCANCODE_KP_PERIOD},
      {86, SDL_SCANCODE_NONUSBACKSLASH},
      {88, SDL_SCANCODE_F12},
      {89, SDL_SCANCODE_INTERNATIONAL1},
      {96, SDL_SCANCODE_KP_ENTER},
      {97, SDL_SCANCODE_RCTRL},
      {100, SDL_SCANCODE_RALT},
      {103, SDL_SCANCODE_UP},
      {111, SDL_SCANCODE_DELETE},
      {119, SDL_SCANCODE_PAUSE},
      {124, SDL_SCANCODE_INTERNATIONAL3},
      {127, SDL_SCANCODE_APPLICATION},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(Set1CodeAtEvdevPosition(entry.evdev), Set1CodeAtSdlPosition(entry.scancode)) << entry.evdev;
    // Two lookups that both answer 0 would pass the comparison above.
    EXPECT_NE(Set1CodeAtEvdevPosition(entry.evdev), 0) << entry.evdev;
  }
  for (const int unknown : {0, 84, 85, 101, 128, 247}) EXPECT_EQ(Set1CodeAtEvdevPosition(unknown), 0) << unknown;
}

}  // namespace
