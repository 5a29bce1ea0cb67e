/*
 * Feeds single key snapshots to UpdateKeyCounters and DecodeTypedLetter and checks the counters
 * and the typed letter they leave behind. Both results are globals that carry over from frame to
 * frame, which is how a new press is told from a held key, so SetUp clears them before each test.
 * An empty Frame releases every key.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "game.h"
#include "standin_platform.h"

namespace {

constexpr int kA = 0x1E, kB = 0x30, kK = 0x25, kZ = 0x2C;

class KeyTrackerTest : public testing::Test {
 protected:
  void SetUp() override { ResetStandinProgram(); }

  // Feeds one frame's snapshot through both routines, as the frame loop does.
  void Frame(std::initializer_list<int> down) {
    KeySnapshot keys{};
    for (int code : down) keys[code] = 1;
    UpdateKeyCounters(keys.data());
    DecodeTypedLetter();
  }
};

TEST_F(KeyTrackerTest, CountsFramesHeldAndRestartsAfterRelease) {
  Frame({kK, 0xFF});
  Frame({kK, 0xFF});
  Frame({kK});
  EXPECT_EQ(KeyPressCount[kK], 3);
  EXPECT_EQ(KeyPressCount[0xFF], 0);
  Frame({});
  Frame({kK});
  EXPECT_EQ(KeyPressCount[kK], 1);
}

TEST_F(KeyTrackerTest, CounterSaturatesInsteadOfOverflowing) {
  // Set directly, since counting this far would take over two thousand million frames. The first
  // Frame reaches the maximum and the second must stay there.
  KeyPressCount[kK] = std::numeric_limits<std::int32_t>::max() - 1;
  Frame({kK});
  Frame({kK});
  EXPECT_EQ(KeyPressCount[kK], std::numeric_limits<std::int32_t>::max());
  Frame({});
  Frame({kK});
  EXPECT_EQ(KeyPressCount[kK], 1);
}

TEST_F(KeyTrackerTest, EveryLetterKeyTypesItsLetter) {
  for (Letter letter = 0; letter < kLetterCount; ++letter) {
    Frame({kLetterKeyCodes[letter]});
    EXPECT_EQ(TypedLetter, letter) << kAlphabetText[letter];
    Frame({});
  }
}

TEST_F(KeyTrackerTest, EarlierLetterWinsAmongKeysPressedTogether) {
  // A snapshot keeps no order of presses, so the letter's index decides: B is 1, ahead of K at 10
  // and Z at 25.
  Frame({kZ, kK, kB});
  EXPECT_EQ(TypedLetter, 1);
}

TEST_F(KeyTrackerTest, HeldLetterNeverTypesAgainButANewOneDoes) {
  Frame({kA});
  EXPECT_EQ(TypedLetter, 0);
  // Cleared by hand so that a repeat from the held key would show.
  TypedLetter = kNoLetter;
  Frame({kA});
  EXPECT_EQ(TypedLetter, kNoLetter);
  Frame({kA, kZ});
  EXPECT_EQ(TypedLetter, 25);
  Frame({kA, kZ});
  EXPECT_EQ(TypedLetter, 25);
}

TEST_F(KeyTrackerTest, NonLetterKeysAreCountedButNeverChangeTheTypedLetter) {
  // Leaves 10 in TypedLetter, so that another key changing it or resetting it to kNoLetter would
  // show.
  Frame({kK});
  Frame({});
  for (int code = 0; code < 256; ++code) {
    if (std::find(std::begin(kLetterKeyCodes), std::end(kLetterKeyCodes), code) != std::end(kLetterKeyCodes)) {
      continue;
    }
    Frame({code});
    // Enter starts the game only through its counter.
    EXPECT_EQ(KeyPressCount[code], 1) << "code " << code;
    EXPECT_EQ(TypedLetter, 10) << "code " << code;
    Frame({});
  }
}

}  // namespace
