/*
 * Checks how Windows key messages turn into key codes and how held keys are tracked from them.
 * Set1CodeForKey takes a virtual key and the message's lParam: letters follow the layout through
 * the virtual key, other keys follow the scan code and the extended flag. KeyboardState takes the
 * same pairs through KeyDown and KeyUp, and the tests read it back as a snapshot of 256 entries.
 */
#include "key_codes.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "game.h"

namespace {

// Bit 24 of lParam marks an extended key. It separates keys that share a scan code: 0x1D alone is
// left Ctrl, and with the flag it is right Ctrl, reported as 0x1D + 0x80 = 0x9D.
constexpr std::uint32_t kExtended = 1u << 24;

// A key message's lParam for the key with set-1 `scan` code.
constexpr std::uint32_t KeyData(unsigned scan, std::uint32_t flags = 0) { return (scan << 16) | flags | 1; }

constexpr unsigned kVkReturn = 0x0D;
constexpr unsigned kVkShift = 0x10;
constexpr unsigned kVkPause = 0x13;
constexpr unsigned kVkEscape = 0x1B;
constexpr unsigned kVkUp = 0x26;
constexpr unsigned kVkControl = 0x11;
constexpr unsigned kVkNumLock = 0x90;
constexpr unsigned kVkOemComma = 0xBC;
constexpr unsigned kVkOem1 = 0xBA;
constexpr unsigned kVkSpace = 0x20;

// Takes capitals 'A' to 'Z' only and gives 0 to 25.
int LetterIndex(char letter) { return letter - 'A'; }

TEST(KeyCodes, LettersOfAUsLayoutGiveTheGamesCodes) {
  // On US QWERTY every letter key types its own letter: its scan code is its letter's code.
  for (int letter = 0; letter < kLetterCount; ++letter) {
    const unsigned scan = kLetterKeyCodes[letter];
    // Virtual keys of letters equal their ASCII capitals, so 'A' + letter is the key itself.
    EXPECT_EQ(Set1CodeForKey('A' + letter, KeyData(scan)), kLetterKeyCodes[letter]) << kAlphabetText[letter];
  }
}

struct KeyCase {
  const char* name;
  unsigned virtual_key;
  std::uint32_t key_data;
  // 0 means the key is reported under no code.
  std::uint8_t code;
};

class KeyCodeCases : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyCodeCases, ReportTheKeyUnderItsCode) {
  EXPECT_EQ(Set1CodeForKey(GetParam().virtual_key, GetParam().key_data), GetParam().code);
}

// The AZERTY key at 0x10 types A, so it must give A's code and not 0x10, which is Q's. The comma
// at 0x32 gives 0, since passing the scan code through would report M. Right Shift keeps 0x36
// despite its extended flag. Num Lock and Pause share scan code 0x45, so the virtual key decides:
// Pause becomes 0x45 + 0x80 = 0xC5 without any flag.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyCodeCases,
    testing::Values(
        // French AZERTY: A and Q swapped, Z and W swapped, M right of L, a comma where QWERTY has M.
        KeyCase{"azerty_a_where_qwerty_has_q", 'A', KeyData(0x10), kLetterKeyCodes[LetterIndex('A')]},
        KeyCase{"azerty_q_where_qwerty_has_a", 'Q', KeyData(0x1E), kLetterKeyCodes[LetterIndex('Q')]},
        KeyCase{"azerty_z_where_qwerty_has_w", 'Z', KeyData(0x11), kLetterKeyCodes[LetterIndex('Z')]},
        KeyCase{"azerty_m_where_qwerty_has_semicolon", 'M', KeyData(0x27), kLetterKeyCodes[LetterIndex('M')]},
        KeyCase{"azerty_comma_where_qwerty_has_m_is_no_letter", kVkOemComma, KeyData(0x32), 0},
        // German QWERTZ: Y and Z swapped.
        KeyCase{"qwertz_z", 'Z', KeyData(0x15), kLetterKeyCodes[LetterIndex('Z')]},
        KeyCase{"qwertz_y", 'Y', KeyData(0x2C), kLetterKeyCodes[LetterIndex('Y')]},
        KeyCase{"main_enter", kVkReturn, KeyData(0x1C), kEnterKeyCode},
        KeyCase{"keypad_enter", kVkReturn, KeyData(0x1C, kExtended), kEnterKeyCode},
        KeyCase{"escape", kVkEscape, KeyData(0x01), 0x01}, KeyCase{"space", kVkSpace, KeyData(0x39), 0x39},
        KeyCase{"semicolon", kVkOem1, KeyData(0x27), 0x27}, KeyCase{"left_shift", kVkShift, KeyData(0x2A), 0x2A},
        KeyCase{"right_shift_flagged_extended", kVkShift, KeyData(0x36, kExtended), 0x36},
        KeyCase{"left_control", kVkControl, KeyData(0x1D), 0x1D},
        KeyCase{"right_control", kVkControl, KeyData(0x1D, kExtended), 0x9D},
        KeyCase{"arrow_up", kVkUp, KeyData(0x48, kExtended), 0xC8}, KeyCase{"keypad_8", kVkUp, KeyData(0x48), 0x48},
        KeyCase{"num_lock", kVkNumLock, KeyData(0x45, kExtended), 0x45},
        KeyCase{"pause", kVkPause, KeyData(0x45), 0xC5}, KeyCase{"no_scan_code", 0xFF, KeyData(0x00), 0}),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

struct Snapshot {
  std::uint8_t keys[256];
};

// The array starts uninitialized, so CopyTo has to write all 256 entries.
Snapshot Take(const KeyboardState& keyboard) {
  Snapshot snapshot;
  keyboard.CopyTo(snapshot.keys);
  return snapshot;
}

// Summing counts the keys only because a key that is down reads 1 and the others 0.
int DownCount(const Snapshot& snapshot) {
  int count = 0;
  for (std::uint8_t key : snapshot.keys) count += key;
  return count;
}

TEST(KeyboardState, AHeldKeyStaysDownThroughAutoRepeatUntilReleased) {
  KeyboardState keyboard;
  // Bit 30 says the key was already down before the message, as in auto-repeat; bit 31, added
  // below, marks a key-up.
  constexpr std::uint32_t kRepeat = 1u << 30;
  keyboard.KeyDown('K', KeyData(0x25));
  keyboard.KeyDown('K', KeyData(0x25, kRepeat));
  EXPECT_EQ(Take(keyboard).keys[0x25], 1);
  EXPECT_EQ(DownCount(Take(keyboard)), 1);
  keyboard.KeyUp('K', KeyData(0x25, kRepeat | 1u << 31));
  EXPECT_EQ(DownCount(Take(keyboard)), 0);
}

// Both messages carry scan code 0x10. A release worked out afresh from 'A' would clear A's code
// and leave Q down for good.
TEST(KeyboardState, AKeyIsReleasedAsWhatItWentDownAsWhenTheLayoutChangedMeanwhile) {
  KeyboardState keyboard;
  keyboard.KeyDown('Q', KeyData(0x10));  // US: Q
  keyboard.KeyUp('A', KeyData(0x10));    // switched to AZERTY while held: the same key now types A
  EXPECT_EQ(DownCount(Take(keyboard)), 0);
}

// Two physical keys share one code here, so releasing one must not clear it while the other is
// held.
TEST(KeyboardState, EnterStaysDownWhileEitherEnterKeyIsHeld) {
  KeyboardState keyboard;
  keyboard.KeyDown(kVkReturn, KeyData(0x1C));
  keyboard.KeyDown(kVkReturn, KeyData(0x1C, kExtended));
  keyboard.KeyUp(kVkReturn, KeyData(0x1C));
  EXPECT_EQ(Take(keyboard).keys[kEnterKeyCode], 1);
  keyboard.KeyUp(kVkReturn, KeyData(0x1C, kExtended));
  EXPECT_EQ(Take(keyboard).keys[kEnterKeyCode], 0);
}

TEST(KeyboardState, NothingStaysDownAfterAFocusLoss) {
  KeyboardState keyboard;
  keyboard.KeyDown('A', KeyData(0x1E));
  keyboard.KeyDown(kVkReturn, KeyData(0x1C));
  keyboard.KeyDown(kVkUp, KeyData(0x48, kExtended));
  EXPECT_EQ(DownCount(Take(keyboard)), 3);
  keyboard.ReleaseAll();
  EXPECT_EQ(DownCount(Take(keyboard)), 0);
}

TEST(KeyboardState, AKeyPressedAndReleasedBetweenSnapshotsIsNeverSeen) {
  KeyboardState keyboard;
  keyboard.KeyDown('Z', KeyData(0x2C));
  keyboard.KeyUp('Z', KeyData(0x2C));
  EXPECT_EQ(DownCount(Take(keyboard)), 0);
}

// What the system's asynchronous key state says: only Enter is down.
unsigned asked_about = 0;
// Keeps the last virtual key asked about, so a test can tell whether it was called at all.
bool OnlyEnterDown(unsigned virtual_key) {
  asked_about = virtual_key;
  return virtual_key == kVkReturn;
}

TEST(KeyboardState, AKeyReleasedDuringASystemLoopGoesUpWhenTheSystemFindsItUp) {
  KeyboardState keyboard;
  keyboard.KeyDown('K', KeyData(0x25));
  keyboard.KeyDown(kVkReturn, KeyData(0x1C, kExtended));
  // K's key-up went to a move loop.
  keyboard.ReleaseKeysUp(OnlyEnterDown);
  const Snapshot snapshot = Take(keyboard);
  EXPECT_EQ(snapshot.keys[0x25], 0);
  EXPECT_EQ(snapshot.keys[kEnterKeyCode], 1);
  EXPECT_EQ(DownCount(snapshot), 1);
  // Pressed again, K is down again.
  keyboard.KeyDown('K', KeyData(0x25));
  // The forced release must leave nothing behind that would make a new press look like a repeat.
  EXPECT_EQ(Take(keyboard).keys[0x25], 1);
}

TEST(KeyboardState, NothingIsAskedWhileNoKeyIsHeld) {
  KeyboardState keyboard;
  keyboard.KeyDown('K', KeyData(0x25));
  keyboard.KeyUp('K', KeyData(0x25));
  // The variable is shared between tests, so it is reset first; 0 is no virtual key.
  asked_about = 0;
  keyboard.ReleaseKeysUp(OnlyEnterDown);
  EXPECT_EQ(asked_about, 0u);
}

}  // namespace
