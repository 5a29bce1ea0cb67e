/*
 * Checks which scan codes HeldKeys reports as held after a run of browser key events, and how
 * GameKeyScanCode maps letters to codes. The parameterized test plays a row's events into a fresh
 * HeldKeys, compares each call's result with the event's `kept`, then reads the 256-byte state
 * back. Separate tests cover releasing everything at once, repeats after such a release, and the
 * whole alphabet.
 */
#include "held_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// For a keyup, `key` appears only in the failure message and `repeat` is not used, because Up is
// given the place alone.
struct KeyEvent {
  bool down;
  const char* key;
  const char* code;
  bool repeat = false;
  // Whether the page keeps the event from the browser.
  bool kept = true;
};

struct KeysCase {
  const char* name;
  std::vector<KeyEvent> events;
  // Scan codes held after the events.
  std::vector<int> held;
};

// The letters' values equal entries 0, 16 and 25 of the alphabet table in the last test.
constexpr int kA = 0x1E;
constexpr int kQ = 0x10;
constexpr int kZ = 0x2C;
constexpr int kEnter = 0x1C;

class HeldKeysTest : public testing::TestWithParam<KeysCase> {};

TEST_P(HeldKeysTest, HoldsWhatTheEventsLeaveDown) {
  HeldKeys keys;
  for (const KeyEvent& event : GetParam().events) {
    const bool kept = event.down ? keys.Down(event.key, event.code, event.repeat) : keys.Up(event.code);
    EXPECT_EQ(kept, event.kept) << (event.down ? "keydown " : "keyup ") << event.key << " " << event.code;
  }
  std::uint8_t down[256] = {};
  keys.Read(down);
  // Collected from code 0 upwards, so a row must list its held codes in ascending order, as {kQ,
  // kZ} does with 0x10 before 0x2C.
  std::vector<int> held;
  for (int code = 0; code < 256; ++code) {
    if (down[code] != 0) held.push_back(code);
  }
  EXPECT_EQ(held, GetParam().held);
}

// A key goes down by the letter it types but comes up by its place: "a" pressed at KeyQ is
// released by a keyup at KeyQ, even if that now types "q". Both Enters share one code, which stays
// held until neither place is down, while a second keydown at the same place adds nothing for a
// later keyup to undo.
INSTANTIATE_TEST_SUITE_P(
    Events, HeldKeysTest,
    testing::Values(
        KeysCase{"LetterDown", {{true, "a", "KeyA"}}, {kA}},
        KeysCase{"LetterUp", {{true, "a", "KeyA"}, {false, "a", "KeyA"}}, {}},
        KeysCase{"CapitalByItsLetter", {{true, "A", "KeyA"}}, {kA}},
        KeysCase{"ShiftLetGoFirst", {{true, "A", "KeyA"}, {false, "a", "KeyA"}}, {}},
        // AZERTY: the key at KeyQ types "a".
        KeysCase{"LayoutsLetterNotPlace", {{true, "a", "KeyQ"}}, {kA}},
        KeysCase{"LayoutChangedWhileDown", {{true, "a", "KeyQ"}, {false, "q", "KeyQ"}}, {}},
        KeysCase{"BothEnters", {{true, "Enter", "Enter"}, {true, "Enter", "NumpadEnter"}}, {kEnter}},
        KeysCase{"OneEnterOfTwoUp",
                 {{true, "Enter", "Enter"}, {true, "Enter", "NumpadEnter"}, {false, "Enter", "Enter"}},
                 {kEnter}},
        KeysCase{"RepeatKeptButNotCounted", {{true, "z", "KeyZ"}, {true, "z", "KeyZ", true}, {false, "z", "KeyZ"}}, {}},
        KeysCase{"DownAgainWithoutUp", {{true, "q", "KeyQ"}, {true, "q", "KeyQ"}, {false, "q", "KeyQ"}}, {}},
        KeysCase{"TwoLetters", {{true, "q", "KeyQ"}, {true, "z", "KeyZ"}}, {kQ, kZ}},
        KeysCase{"OtherKeysPass",
                 {{true, "1", "Digit1", false, false},
                  {true, "Shift", "ShiftLeft", false, false},
                  {true, "F5", "F5", false, false},
                  {true, "\xC3\xA9", "Digit2", false, false},
                  {false, "1", "Digit1", false, false}},
                 {}},
        KeysCase{"UpOfAKeyNeverDown", {{false, "a", "KeyA", false, false}}, {}}),
    [](const testing::TestParamInfo<KeysCase>& info) { return info.param.name; });

TEST(HeldKeys, AllGoUpAtOnce) {
  HeldKeys keys;
  keys.Down("a", "KeyA", false);
  keys.Down("Enter", "NumpadEnter", false);
  // One letter and one Enter are down here, so a release that reached only one kind of key would
  // fail.
  keys.ReleaseAll();
  std::uint8_t down[256] = {};
  keys.Read(down);
  EXPECT_EQ(std::count(down, down + 256, 1), 0);
}

// A key held while the page lost the focus goes on repeating once it is back: it counts as up
// until pressed again, so that it cannot count as a new press.
TEST(HeldKeys, RepeatsOfAKeyHeldThroughABlurStayUp) {
  HeldKeys keys;
  keys.Down("a", "KeyA", false);
  keys.ReleaseAll();
  // The repeat must still return true, so that the page goes on keeping it from the browser, even
  // though the key is not held.
  EXPECT_TRUE(keys.Down("a", "KeyA", true));
  std::uint8_t down[256] = {};
  keys.Read(down);
  EXPECT_EQ(down[kA], 0);
}

TEST(HeldKeys, EveryLetterHasTheGamesScanCode) {
  constexpr int kLetterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  for (int i = 0; i < 26; ++i) {
    const char lower[2] = {static_cast<char>('a' + i), 0};
    const char upper[2] = {static_cast<char>('A' + i), 0};
    // The place is "KeyX" for all 26 letters, so the code can only match the table if it comes
    // from the typed letter.
    EXPECT_EQ(GameKeyScanCode(lower, "KeyX"), kLetterScanCodes[i]) << lower;
    EXPECT_EQ(GameKeyScanCode(upper, "KeyX"), kLetterScanCodes[i]) << upper;
  }
}

}  // namespace
