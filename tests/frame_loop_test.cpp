/*
 * Runs GameMain from start to finish against the scripted platform and compares the log of calls,
 * the presented frames, the exit status and stderr. Expected logs are joined from three pieces:
 * start-up, title pass and shutdown. The sizes of these pieces also serve as call indexes, so
 * their sums pick the exact call at which the window closes. SetUp resets the shared globals
 * before each test, and the script must be set before GameMain is called.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "game.h"
#include "screen_texts.h"
#include "standin_platform.h"

namespace {

using Calls = std::vector<std::string>;

const Calls kStartUp = {"ChangeWindowMode(1)", "StartPlatform", "SetDrawTarget(-2)",      "time",
                        "srand(591751049)",    "rand",          "SetDefaultFontSize(32)", "PresentFrame"};
const Calls kTitlePass = {"HandleWindowMessages", "ClearDrawSurface",  "GetKeySnapshot", "DrawFormattedText",
                          "DrawFormattedText",    "DrawFormattedText", "PresentFrame"};
const Calls kShutdown = {"SleepMilliseconds(3000)", "ShutdownPlatform"};

Calls Concat(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class FrameLoopTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetStandinProgram();
    standin.time_now = 0x1'2345'6789;  // srand takes the low 32 bits: 0x23456789
  }
};

TEST_F(FrameLoopTest, StartsUpRunsTitlePassesAndClosesInOrder) {
  // 8 start-up calls and two passes of 7 make 22, the index of the third HandleWindowMessages,
  // which therefore reports the close.
  standin.close_at_call = kStartUp.size() + 2 * kTitlePass.size();
  EXPECT_EQ(GameMain(), 0);
  EXPECT_EQ(standin.calls, Concat({kStartUp, kTitlePass, kTitlePass, {"HandleWindowMessages"}, kShutdown}));
  // The first presentation shows the empty black surface.
  ASSERT_EQ(standin.frames.size(), 3u);
  EXPECT_TRUE(standin.frames[0].empty());
  EXPECT_EQ(standin.frames[1], kTitleTexts);
}

TEST_F(FrameLoopTest, ClosedWindowAtPresentationEndsTheLoopAfterThatPass) {
  // 8 + 7 - 1 = 14 is the PresentFrame of the first pass. It stores no frame, so only the start-up
  // one remains.
  standin.close_at_call = kStartUp.size() + kTitlePass.size() - 1;
  EXPECT_EQ(GameMain(), 0);
  EXPECT_EQ(standin.calls, Concat({kStartUp, kTitlePass, kShutdown}));
  EXPECT_EQ(standin.frames.size(), 1u);
}

TEST_F(FrameLoopTest, FailedStartUpSkipsTheLoopAndSaysWhy) {
  struct Case {
    StartFailure failure;
    int status;
    const char* message;
  };
  for (const Case c :
       {Case{StartFailure::kAlreadyRunning, 0, "porukami: already running\n"},
        Case{StartFailure::kNoDisplay, 1, "porukami: no display\n"},
        Case{StartFailure::kNoFont, 1, "porukami: no font\n"}, Case{StartFailure::kOther, 1, "porukami: other\n"}}) {
    // SetUp runs once per test, not per case, so without this the log would grow from case to
    // case. The reset also clears time_now.
    ResetStandinProgram();
    standin.time_now = 0x1'2345'6789;
    standin.start_failure = c.failure;
    testing::internal::CaptureStderr();
    EXPECT_EQ(GameMain(), c.status);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    // The start-up calls that follow StartPlatform are expected even when it fails; only the title
    // passes are absent.
    EXPECT_EQ(standin.calls, Concat({kStartUp, kShutdown}));
    EXPECT_TRUE(standin.frames.empty());
  }
}

TEST_F(FrameLoopTest, StartsNoGameWithoutEnterAndLeavesNoTraceOnStderr) {
  standin.keys.Up(100).Down({0x1E, 0x01, 0x3B}, 50);
  // Closes at the 201st HandleWindowMessages, after 200 passes. The 150 scripted snapshots run out
  // before that, and the remaining ones have every key up.
  standin.max_calls = kStartUp.size() + 200 * kTitlePass.size();
  testing::internal::CaptureStderr();
  EXPECT_EQ(GameMain(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(standin.frames.size(), 201u);
  EXPECT_TRUE(std::all_of(standin.frames.begin() + 1, standin.frames.end(),
                          [](const auto& frame) { return frame == kTitleTexts; }));
  // The single draw is the letter chosen at start-up.
  EXPECT_EQ(standin.rand_calls, 1u);
}

TEST_F(FrameLoopTest, EnterHeldFromTheStartPlaysAtOnceAndAGameOverEndsTheLoop) {
  // 0 % 26 picks A at start-up, and 77 % 600 gives its x when play starts.
  standin.rand_values = {0, 77};
  standin.keys.Down({kEnterKeyCode}, 10000);
  EXPECT_EQ(GameMain(), 0);
  // Title with the first letter, then 530 more falling frames; the last one shows the score.
  ASSERT_EQ(standin.frames.size(), 1u + 531u);
  std::vector<DrawnText> first = kTitleTexts;
  first.push_back(FallingLetter('A', 77, -50));
  EXPECT_EQ(standin.frames[1], first);
  // At 1 per frame from -50, frame 531 draws the letter at 480; the move to 481 ends the game.
  EXPECT_EQ(standin.frames.back(), (std::vector<DrawnText>{FallingLetter('A', 77, 480), GameOverText(0)}));
  // The pass after the game-over picture only handles messages, clears and reads keys.
  const Calls tail(standin.calls.end() - 6, standin.calls.end());
  EXPECT_EQ(tail, Concat({{"PresentFrame", "HandleWindowMessages", "ClearDrawSurface", "GetKeySnapshot"}, kShutdown}));
}

}  // namespace
