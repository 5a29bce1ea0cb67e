// A whole game replayed from a key script and checked frame by frame.
#include <gtest/gtest.h>

#include "game.h"
#include "screen_texts.h"
#include "standin_platform.h"

namespace {

TEST(ReplayTest, FullGameAcrossASpeedRiseToTheFinalScore) {
  ResetStandinProgram();
  // Letters and places in draw order: start-up letter, then position, then letter and position per hit.
  standin.rand_values = {0 /*A*/, 100, 10 /*K*/, 200, 10 /*K again*/, 300, 25 /*Z*/, 599};
  const int kA = 0x1E, kK = 0x25, kZ = 0x2C;
  standin.keys
      .Down({kA}, 3)  // a letter typed on the title does not count
      .Up(2)
      .Down({kEnterKeyCode})  // pass 6 starts play: A falls
      .Up(19)                 // A is not hit without its key
      .Down({kA, kZ})         // A falling frame 21: hit (Z lost to the earlier letter)
      .Down({kK, kZ}, 40)     // K at once, frame 1: hit, speed rises to 2; the next K needs a new press
      .Up(9)
      .Down({kK})  // the second K, frame 49: hit
      .Up(5)
      .Down({kEnterKeyCode, kA}, 2);  // Z, frames 6 and 7: nothing; Z falls to the bottom

  EXPECT_EQ(GameMain(), 0);

  std::vector<std::vector<DrawnText>> expected = {{}};
  for (int pass = 1; pass <= 5; ++pass) expected.push_back(kTitleTexts);
  expected.push_back(kTitleTexts);
  expected.back().push_back(FallingLetter('A', 100, -50));
  for (int frame = 2; frame <= 21; ++frame) expected.push_back({FallingLetter('A', 100, -50 + frame - 1)});
  expected.push_back({FallingLetter('K', 200, -50)});
  for (int frame = 1; frame <= 49; ++frame) expected.push_back({FallingLetter('K', 300, -50 + 2 * (frame - 1))});
  const int z_frames = 530 / 2 + 1;
  for (int frame = 1; frame <= z_frames; ++frame) expected.push_back({FallingLetter('Z', 599, -50 + 2 * (frame - 1))});
  expected.back().push_back(GameOverText(3));

  ASSERT_EQ(standin.frames.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(standin.frames[i], expected[i]) << "frame " << i;
  EXPECT_EQ(standin.rand_calls, standin.rand_values.size());
  // One snapshot per pass, including the pass that ends the loop after the game-over picture.
  EXPECT_EQ(standin.snapshots_taken, expected.size());
  EXPECT_EQ(standin.calls.back(), "ShutdownPlatform");
}

}  // namespace
