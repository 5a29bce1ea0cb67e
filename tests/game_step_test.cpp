/*
 * Checks RunGameStep one step at a time by handing it a prepared GameVariables and comparing the
 * texts drawn, the new state and the number of random draws. Falling builds the starting state,
 * while TypedLetter and KeyPressCount are set directly in place of the key tracker. These and the
 * standin are globals, so SetUp resets them before each test. No frame is presented here, so texts
 * pile up in standin.drawn and must be cleared before a later step's picture is compared.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game.h"
#include "screen_texts.h"
#include "standin_platform.h"

namespace {

class GameStepTest : public testing::Test {
 protected:
  void SetUp() override { ResetStandinProgram(); }

  // LetterX is fixed at 123, so a 123 among the drawn texts shows the letter still at its first
  // place.
  static GameVariables Falling(Letter letter, int y, int speed, int hits_at_speed = 0) {
    GameVariables game{};
    std::memcpy(game.Alphabet, kAlphabetText, sizeof game.Alphabet);
    game.GameState = GameState::Falling;
    game.LetterIndex = letter;
    game.LetterX = 123;
    game.LetterY = y;
    game.FallSpeed = speed;
    game.HitsAtSpeed = hits_at_speed;
    return game;
  }
};

TEST_F(GameStepTest, TitleWaitsForEnterThenStartsPlayInTheSameStep) {
  GameVariables game = Falling(7, 0, 1);
  game.GameState = GameState::Title;
  // Must stay unused in the first step, which only waits; the second turns it into x = 34.
  standin.rand_values = {1234};
  RunGameStep(game);
  EXPECT_EQ(standin.drawn, kTitleTexts);
  EXPECT_EQ(game.GameState, GameState::Title);
  EXPECT_EQ(standin.rand_calls, 0u);

  // Held or newly pressed, Enter starts play.
  KeyPressCount[kEnterKeyCode] = 5;
  standin.drawn.clear();
  RunGameStep(game);
  std::vector<DrawnText> expected = kTitleTexts;
  expected.push_back(FallingLetter('H', 1234 % 600, -50));
  EXPECT_EQ(standin.drawn, expected);
  EXPECT_EQ(game.GameState, GameState::Falling);
  // The letter is drawn at -50 and then moved by the speed of 1, all in the starting step.
  EXPECT_EQ(game.LetterY, -49);
  EXPECT_EQ(standin.rand_calls, 1u);
}

TEST_F(GameStepTest, EnterDuringPlayDoesNothing) {
  GameVariables game = Falling(3, 100, 2);
  KeyPressCount[kEnterKeyCode] = 1;
  RunGameStep(game);
  EXPECT_EQ(standin.drawn, std::vector<DrawnText>{FallingLetter('D', 123, 100)});
  EXPECT_EQ(game.LetterY, 102);
  EXPECT_EQ(standin.rand_calls, 0u);
}

TEST_F(GameStepTest, LetterFallsForFloorOf530OverSpeedPlusOneFrames) {
  // Speed 7 gives 530 / 7 + 1 = 76 frames, the last at -50 + 75 * 7 = 475, since 482 would be past
  // 480. Speed 531 reaches 481 at once and so ends after one frame.
  for (int speed : {1, 2, 3, 7, 529, 530, 531}) {
    GameVariables game = Falling(0, -50, speed);
    int frames = 0;
    while (game.GameState == GameState::Falling) {
      standin.drawn.clear();
      RunGameStep(game);
      ++frames;
    }
    EXPECT_EQ(frames, 530 / speed + 1) << "speed " << speed;
    EXPECT_EQ(game.GameState, GameState::GameOver);
    // The last picture: the letter at its last place, above the score.
    const int last_y = -50 + (frames - 1) * speed;
    EXPECT_EQ(standin.drawn, (std::vector<DrawnText>{FallingLetter('A', 123, last_y), GameOverText(0)}));
  }
}

TEST_F(GameStepTest, TopEdgeAt480StillFallsAnd481EndsTheGame) {
  struct Case {
    int y;
    int speed;
    bool ends;
  };
  for (const Case c : {Case{479, 1, false}, Case{480, 1, true}, Case{478, 2, false}, Case{479, 2, true}}) {
    GameVariables game = Falling(0, c.y, c.speed);
    RunGameStep(game);
    EXPECT_EQ(game.GameState == GameState::GameOver, c.ends) << c.y << " + " << c.speed;
  }
}

TEST_F(GameStepTest, HitPicksLetterThenPositionAndNeedsANewKeyPress) {
  GameVariables game = Falling(4, 200, 1);
  TypedLetter = 4;
  // 82 % 26 = 4 picks the same letter again and 1199 % 600 = 599 is the largest x. Drawn in the
  // other order, they would give letter 3 and x = 82.
  standin.rand_values = {26 * 3 + 4, 600 + 599};
  RunGameStep(game);
  EXPECT_EQ(standin.drawn, std::vector<DrawnText>{FallingLetter('E', 123, 200)});
  EXPECT_EQ(game.Score, 1);
  EXPECT_EQ(game.GameState, GameState::Falling);
  EXPECT_EQ(game.LetterIndex, 4);
  EXPECT_EQ(game.LetterX, 599);
  EXPECT_EQ(game.LetterY, -50);
  // The same letter again is not hit by the key typed for the last one.
  EXPECT_EQ(TypedLetter, kNoLetter);
  RunGameStep(game);
  EXPECT_EQ(game.Score, 1);
  EXPECT_EQ(game.LetterY, -49);
}

TEST_F(GameStepTest, HitInTheEndingFrameScoresAndStillEndsWithoutRandomDraws) {
  // Hit and end fall in one step: 480 + 1 passes the limit, but the hit is counted before the
  // score is drawn, and no new letter is picked.
  GameVariables game = Falling(9, 480, 1);
  game.Score = 41;
  TypedLetter = 9;
  RunGameStep(game);
  EXPECT_EQ(standin.drawn, (std::vector<DrawnText>{FallingLetter('J', 123, 480), GameOverText(42)}));
  EXPECT_EQ(game.GameState, GameState::GameOver);
  EXPECT_EQ(standin.rand_calls, 0u);
}

TEST_F(GameStepTest, SpeedReachesSAfterSMinusOneTimesSPlusTwoHalvesHits) {
  GameVariables game = Falling(0, 0, 1);
  for (int hits = 0; hits <= 90; ++hits) {
    // Each speed s lasts for s + 1 hits: speed 2 starts at 2 hits, 3 at 5 and 4 at 9. The last
    // check, at 90 hits, is the first at speed 13.
    int speed = 1;
    while ((speed) * (speed + 3) / 2 <= hits) ++speed;  // (s-1)(s+2)/2 for s = speed + 1
    EXPECT_EQ(game.FallSpeed, speed) << hits << " hits";
    EXPECT_EQ(game.Score, hits);
    TypedLetter = game.LetterIndex;
    game.LetterY = 0;  // high enough that no hit ends the game
    RunGameStep(game);
  }
}

}  // namespace
