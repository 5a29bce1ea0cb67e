// A run of the shared layer over the stand-in backend: start-up and shutdown order, the display
// modes that close the window, the hold loop and the pacing's way from the blank to the timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform.h"
#include "standin_backend.h"

namespace {

constexpr std::int64_t kPeriod = 16'666'667;
constexpr std::int64_t kSecond = 1'000'000'000;

using Lines = std::vector<std::string>;

bool Logged(const std::string& line) {
  const Lines lines = backend.LogLines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The last `count` backend calls.
std::vector<std::string> LastCalls(std::size_t count) {
  const auto& calls = backend.calls;
  return {calls.end() - static_cast<std::ptrdiff_t>(std::min(count, calls.size())), calls.end()};
}

// One pass of the game's loop that draws `text` (nothing for "").
int Pass(const char* text = "K") {
  if (HandleWindowMessages() != 0) return -1;
  ClearDrawSurface();
  if (*text != '\0') DrawFormattedText(100, 50, 0x00FF00, "%s", text);
  return PresentFrame();
}

class LayerRunTest : public testing::Test {
 protected:
  void SetUp() override { ResetBackend(); }
  void TearDown() override { ShutdownPlatform(); }
};

// --- Start-up and shutdown. The log is finished before the lock goes, and the lock goes last:
// once it is free another copy may start and make Log.txt anew.

const Lines kEnd = {"CloseWindow", "log closed", "ReleaseInstanceLock"};

void ExpectStatisticsLast(std::size_t frames) {
  const Lines lines = backend.LogLines();
  ASSERT_GE(lines.size(), 3U);
  EXPECT_EQ(lines[lines.size() - 3], "frames presented: " + std::to_string(frames));
  EXPECT_EQ(lines[lines.size() - 2].rfind("frame interval over ", 0), 0U) << lines[lines.size() - 2];
  EXPECT_EQ(lines.back().rfind("pacing: ", 0), 0U) << lines.back();
}

TEST_F(LayerRunTest, AfterARunTheStatisticsThenTheLogThenTheLock) {
  ASSERT_EQ(StartPlatform(), 0);
  // Shown only once all of it works.
  EXPECT_EQ(backend.calls,
            (Lines{"TakeInstanceLock", "CreateLogFile", "OpenWindow", "SetGlyphSize(16)", "ShowWindow"}));
  EXPECT_EQ(LastStartFailure(), StartFailure::kNone);
  EXPECT_STREQ(LastStartFailureReason(), "");
  ASSERT_EQ(Pass(), 0);
  ShutdownPlatform();
  EXPECT_EQ(LastCalls(3), kEnd);
  ExpectStatisticsLast(1);
}

TEST_F(LayerRunTest, AWindowClosedByThePlayerEndsTheRunAtOnce) {
  ASSERT_EQ(StartPlatform(), 0);
  ASSERT_EQ(Pass(), 0);
  backend.on_pump = NoteWindowClosed;
  EXPECT_EQ(HandleWindowMessages(), -1);
  EXPECT_EQ(LastCalls(3), kEnd);
  EXPECT_TRUE(Logged("window closed"));
  ExpectStatisticsLast(1);
  EXPECT_EQ(PresentFrame(), -1);
  EXPECT_EQ(HandleWindowMessages(), -1);
  const std::size_t calls = backend.calls.size();
  ShutdownPlatform();
  EXPECT_EQ(backend.calls.size(), calls) << "the shutdown did more after the run had ended";
}

struct FailedStart {
  const char* name;
  std::function<void()> arrange;
  StartFailure failure;
  const char* reason;
  // The calls of the start-up, all of them.
  Lines calls;
  // The log's last line, "" where no log is made.
  const char* last_line;
};

void PrintTo(const FailedStart& c, std::ostream* out) { *out << c.name; }

class FailedStartCases : public testing::TestWithParam<FailedStart> {
 protected:
  void SetUp() override { ResetBackend(); }
  void TearDown() override { ShutdownPlatform(); }
};

TEST_P(FailedStartCases, ShowNoWindowAndLetTheLockGoLast) {
  const FailedStart& c = GetParam();
  c.arrange();
  EXPECT_EQ(StartPlatform(), -1);
  EXPECT_EQ(LastStartFailure(), c.failure);
  EXPECT_STREQ(LastStartFailureReason(), c.reason);
  EXPECT_EQ(backend.calls, c.calls);
  if (*c.last_line == '\0') {
    EXPECT_EQ(backend.log, "");
  } else {
    ASSERT_FALSE(backend.LogLines().empty());
    EXPECT_EQ(backend.LogLines().back(), c.last_line);
  }
  // Nothing runs after a failed start-up, and the shutdown has nothing left to do.
  EXPECT_EQ(PresentFrame(), -1);
  EXPECT_EQ(HandleWindowMessages(), -1);
  EXPECT_EQ(DrawFormattedText(0, 0, 0, "K"), -1);
  ShutdownPlatform();
  EXPECT_EQ(backend.calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedStartCases,
    testing::Values(
        // Before the log is touched: it belongs to the copy that runs.
        FailedStart{"another_copy_runs",
                    [] { backend.lock = InstanceLock::kHeldByAnotherCopy; },
                    StartFailure::kAlreadyRunning,
                    "another copy of the game is already running",
                    {"TakeInstanceLock", "ReleaseInstanceLock"},
                    ""},
        FailedStart{"no_lock",
                    [] { backend.lock = InstanceLock::kUnavailable; },
                    StartFailure::kOther,
                    "the lock cannot be made",
                    {"TakeInstanceLock", "ReleaseInstanceLock"},
                    ""},
        FailedStart{"no_window",
                    [] { backend.open_failure = StartFailure::kNoDisplay; },
                    StartFailure::kNoDisplay,
                    "no window for the test",
                    {"TakeInstanceLock", "CreateLogFile", "OpenWindow", "log closed", "ReleaseInstanceLock"},
                    "start-up failed: no window for the test"},
        FailedStart{"no_font",
                    [] { backend.glyphs = false; },
                    StartFailure::kNoFont,
                    "the font cannot be made",
                    {"TakeInstanceLock", "CreateLogFile", "OpenWindow", "SetGlyphSize(16)", "CloseWindow", "log closed",
                     "ReleaseInstanceLock"},
                    "start-up failed: the font cannot be made"},
        // The window cannot be shown in it: the start-up fails as if no window could open.
        FailedStart{
            "desktop_at_24_bits",
            [] { backend.bits_per_pixel = 24; },
            StartFailure::kOther,
            "the desktop runs at 24 bits per pixel, which the window cannot use",
            {"TakeInstanceLock", "CreateLogFile", "OpenWindow", "CloseWindow", "log closed", "ReleaseInstanceLock"},
            "start-up failed: the desktop runs at 24 bits per pixel, which the window cannot use"}),
    [](const testing::TestParamInfo<FailedStart>& info) { return info.param.name; });

TEST_F(LayerRunTest, ALogThatCannotBeMadeStopsNothing) {
  backend.log_file = false;
  ASSERT_EQ(StartPlatform(), 0);
  EXPECT_EQ(Pass(), 0);
  ShutdownPlatform();
  EXPECT_EQ(LastCalls(2), (Lines{"CloseWindow", "ReleaseInstanceLock"}));
}

// --- Display modes: told at start-up and at every change; a mode the window cannot be shown in
// closes it as a close does.

TEST_F(LayerRunTest, ADisplayModeTheWindowCannotBeShownInClosesIt) {
  const struct {
    int bits;
    int width;
    int height;
    bool closes;
  } cases[] = {
      {32, 600, 400, true}, {32, 639, 480, true},  {32, 640, 479, true},  {24, 1024, 768, true},
      {8, 1024, 768, true}, {32, 640, 480, false}, {16, 800, 600, false}, {32, 1920, 1080, false},
  };
  for (const auto& c : cases) {
    const std::string mode =
        std::to_string(c.bits) + " bits per pixel at " + std::to_string(c.width) + "x" + std::to_string(c.height);
    SCOPED_TRACE(mode);
    ResetBackend();
    ASSERT_EQ(StartPlatform(), 0);
    ASSERT_EQ(Pass(), 0);
    backend.on_pump = [&] { NoteDisplayMode(c.bits, c.width, c.height); };
    EXPECT_EQ(HandleWindowMessages(), c.closes ? -1 : 0);
    EXPECT_EQ(Logged("display mode changed to " + mode + ": the window cannot be shown in it and closes"), c.closes);
    EXPECT_EQ(Logged("window closed"), c.closes);
    EXPECT_EQ(backend.window_open, !c.closes);
    EXPECT_EQ(PresentFrame(), c.closes ? -1 : 0);
    ShutdownPlatform();
  }
}

// --- Holds: the layer services the window every 25 ms until nothing holds the game.

TEST_F(LayerRunTest, AHeldGameWaitsForEventsUntilReleasedAndLogsTheHold) {
  ASSERT_EQ(StartPlatform(), 0);
  ASSERT_EQ(Pass(), 0);
  int waits = 0;
  backend.on_pump = [] { NoteHold(HoldCause::kInactive, true); };
  backend.on_wait = [&] {
    if (++waits == 3) NoteHold(HoldCause::kInactive, false);
  };
  EXPECT_EQ(HandleWindowMessages(), 0);
  EXPECT_EQ(backend.Count("WaitForEvents(25)"), 3);
  const Lines lines = backend.LogLines();
  const auto begins = std::find(lines.begin(), lines.end(), "hold begins: window inactive");
  const auto ends = std::find(lines.begin(), lines.end(), "hold ends: window inactive");
  EXPECT_TRUE(begins != lines.end() && ends != lines.end() && begins < ends);
  // Nothing holds it now.
  backend.on_pump = nullptr;
  EXPECT_EQ(HandleWindowMessages(), 0);
  EXPECT_EQ(backend.Count("WaitForEvents(25)"), 3);
}

TEST_F(LayerRunTest, AWindowClosedDuringAHoldEndsItWithoutAnEndLine) {
  ASSERT_EQ(StartPlatform(), 0);
  ASSERT_EQ(Pass(), 0);
  int waits = 0;
  backend.on_pump = [] { NoteHold(HoldCause::kMinimized, true); };
  backend.on_wait = [&] {
    if (++waits == 2) NoteWindowClosed();
  };
  EXPECT_EQ(HandleWindowMessages(), -1);
  EXPECT_EQ(waits, 2);
  EXPECT_TRUE(Logged("hold begins: window minimized"));
  EXPECT_FALSE(Logged("hold ends: window minimized"));
  EXPECT_EQ(LastCalls(3), kEnd);
}

// The back surface still holds the last picture: an uncovered window is shown it again at once,
// a minimized one once it is shown again.
TEST_F(LayerRunTest, AWindowUncoveredDuringAHoldIsShownTheLastPicture) {
  ASSERT_EQ(StartPlatform(), 0);
  ASSERT_EQ(Pass(), 0);
  int waits = 0;
  backend.on_pump = [] { NoteHold(HoldCause::kInactive, true); };
  backend.on_wait = [&] {
    ++waits;
    if (waits == 1) NoteWindowExposed();
    if (waits == 2) NoteHold(HoldCause::kInactive, false);
  };
  EXPECT_EQ(HandleWindowMessages(), 0);
  EXPECT_EQ(LastCalls(3), (Lines{"WaitForEvents(25)", "ShowBoxes", "WaitForEvents(25)"}));
  EXPECT_EQ(backend.shown.back().size(), 1U);
  EXPECT_EQ(backend.shown.back()[0].w, kAreaWidth);
  EXPECT_EQ(backend.shown.back()[0].h, kAreaHeight);
}

TEST_F(LayerRunTest, AMinimizedWindowIsShownNothingUntilItIsBack) {
  ASSERT_EQ(StartPlatform(), 0);
  ASSERT_EQ(Pass(), 0);
  const std::size_t shown = backend.shown.size();
  int waits = 0;
  backend.on_pump = [] { NoteHold(HoldCause::kMinimized, true); };
  backend.on_wait = [&] {
    ++waits;
    if (waits == 1) NoteWindowExposed();
    if (waits == 3) NoteHold(HoldCause::kMinimized, false);
  };
  EXPECT_EQ(HandleWindowMessages(), 0);
  EXPECT_EQ(backend.shown.size(), shown);
  // The same picture as before, all of it, since the window lost what it showed.
  backend.on_pump = nullptr;
  EXPECT_EQ(Pass(), 0);
  ASSERT_EQ(backend.shown.size(), shown + 1);
  EXPECT_EQ(backend.shown.back()[0].w, kAreaWidth);
}

// --- Pacing. The rule itself is vblank_pacer_test's; here the layer's use of the backend's
// wait, its fall-back to the timer and what Log.txt says of them.

TEST_F(LayerRunTest, WithoutABlankOrARateTheTimerPacesAtSixtyHertz) {
  backend.refresh_period_ns = 0;
  ASSERT_EQ(StartPlatform(), 0);
  EXPECT_TRUE(Logged("refresh rate: not reported, 60 Hz assumed"));
  EXPECT_TRUE(Logged("pacing: own timer, 16.667 ms per frame (no vertical blank)"));
  // The black first frame and the first with a picture are shown at once.
  ASSERT_EQ(Pass(""), 0);
  ASSERT_EQ(Pass(), 0);
  EXPECT_TRUE(backend.sleeps.empty());
  for (int frame = 0; frame < 10; ++frame) ASSERT_EQ(Pass(), 0);
  ASSERT_EQ(backend.sleeps.size(), 10U);
  for (std::size_t i = 1; i < backend.sleeps.size(); ++i) EXPECT_EQ(backend.sleeps[i] - backend.sleeps[i - 1], kPeriod);
  EXPECT_TRUE(backend.blank_deadlines.empty());
  ShutdownPlatform();
  // The frames shown at once begin no interval.
  EXPECT_TRUE(Logged("frames presented: 12"));
  const Lines lines = backend.LogLines();
  EXPECT_EQ(lines[lines.size() - 2].rfind("frame interval over 9 intervals: mean 16.667 ms", 0), 0U)
      << lines[lines.size() - 2];
}

// The window went to a monitor of another rate: the timer follows it from the next frame on.
TEST_F(LayerRunTest, TheTimerFollowsTheRefreshPeriodOfTheWindowsMonitor) {
  ASSERT_EQ(StartPlatform(), 0);
  for (int frame = 0; frame < 6; ++frame) ASSERT_EQ(Pass(), 0);
  constexpr std::int64_t kPeriodAt75Hz = 13'333'333;
  backend.refresh_period_ns = kPeriodAt75Hz;
  for (int frame = 0; frame < 6; ++frame) ASSERT_EQ(Pass(), 0);
  EXPECT_TRUE(Logged("refresh rate changed to 75.000 Hz"));
  const std::size_t count = backend.sleeps.size();
  ASSERT_GE(count, 3U);
  EXPECT_EQ(backend.sleeps[count - 1] - backend.sleeps[count - 2], kPeriodAt75Hz);
  ShutdownPlatform();
  EXPECT_EQ(backend.LogLines().back(), "pacing: own timer, 13.333 ms per frame");
}

// Blanks every 16 ms from the clock's start, whatever rate the system reported.
Vblank Every16Ms(std::int64_t deadline_ns) {
  constexpr std::int64_t kBlankPeriod = 16'000'000;
  const std::int64_t next = (backend.now_ns / kBlankPeriod + 1) * kBlankPeriod;
  if (next > deadline_ns) return Vblank{Vblank::kTimedOut, 0};
  return Vblank{Vblank::kBlank, next};
}

TEST_F(LayerRunTest, BlanksPaceTheFramesAndTheLogGivesTheirOwnPeriod) {
  backend.vblank_source = "Test Blank";
  backend.vblank = Every16Ms;
  ASSERT_EQ(StartPlatform(), 0);
  EXPECT_TRUE(Logged("refresh rate: 60.000 Hz"));
  EXPECT_TRUE(
      Logged("pacing: vertical blank (Test Blank), 16.667 ms per frame; the own timer takes a frame whose "
             "blank is over 1.5 periods late"));
  for (int frame = 0; frame < 12; ++frame) ASSERT_EQ(Pass(), 0);
  EXPECT_EQ(backend.blank_deadlines.size(), 11U);
  EXPECT_TRUE(backend.sleeps.empty());
  ShutdownPlatform();
  EXPECT_EQ(backend.LogLines().back(), "pacing: vertical blank (Test Blank), 16.000 ms per frame");
}

// A browser's animation frames after its thread was held up: those that came meanwhile are
// answered back to back, each with its own time, a period after the one before.
TEST_F(LayerRunTest, BlanksAnsweredLateKeepTheirOwnTimes) {
  backend.vblank_source = "Test Blank";
  std::int64_t next_blank = 0;
  int answered = 0;
  backend.vblank = [&](std::int64_t) {
    if (next_blank == 0) next_blank = (backend.now_ns / kPeriod + 1) * kPeriod;
    const std::int64_t blank = next_blank;
    next_blank += kPeriod;
    if (++answered == 4) backend.now_ns = blank + 50'000'000;
    return Vblank{Vblank::kBlank, blank};
  };
  ASSERT_EQ(StartPlatform(), 0);
  for (int frame = 0; frame < 12; ++frame) ASSERT_EQ(Pass(), 0);
  ShutdownPlatform();
  for (const std::string& line : backend.LogLines()) EXPECT_EQ(line.find("pacing changed"), std::string::npos) << line;
}

struct FallBackCase {
  const char* name;
  std::function<Vblank(std::int64_t deadline_ns)> wait;
  const char* reason;
};

void PrintTo(const FallBackCase& c, std::ostream* out) { *out << c.name; }

class FallBackCases : public testing::TestWithParam<FallBackCase> {
 protected:
  void SetUp() override { ResetBackend(); }
  void TearDown() override { ShutdownPlatform(); }
};

TEST_P(FallBackCases, TheTimerTakesOverAndTheBlankIsTriedAgainASecondOn) {
  backend.vblank_source = "Test Blank";
  backend.vblank = Every16Ms;
  ASSERT_EQ(StartPlatform(), 0);
  for (int frame = 0; frame < 5; ++frame) ASSERT_EQ(Pass(), 0);
  backend.vblank = GetParam().wait;
  ASSERT_EQ(Pass(), 0);
  EXPECT_TRUE(Logged(std::string("pacing changed to own timer, 16.667 ms per frame (") + GetParam().reason +
                     "); the blank is tried again in 1000 ms"));
  const std::size_t waits = backend.blank_deadlines.size();
  backend.vblank = Every16Ms;
  const std::int64_t fell_back_at = backend.now_ns;
  while (backend.now_ns < fell_back_at + kSecond - kPeriod) ASSERT_EQ(Pass(), 0);
  EXPECT_EQ(backend.blank_deadlines.size(), waits) << "the blank was tried within the second";
  while (backend.blank_deadlines.size() == waits && backend.now_ns < fell_back_at + kSecond + 2 * kPeriod) {
    ASSERT_EQ(Pass(), 0);
  }
  EXPECT_GT(backend.blank_deadlines.size(), waits) << "the blank was not tried again";
  EXPECT_TRUE(Logged("pacing changed to vertical blank (Test Blank), 16.000 ms per frame"));
}

INSTANTIATE_TEST_SUITE_P(Outcomes, FallBackCases,
                         testing::Values(FallBackCase{"failed",
                                                      [](std::int64_t) {
                                                        return Vblank{Vblank::kFailed, 0};
                                                      },
                                                      "the wait for the blank failed"},
                                         FallBackCase{"late",
                                                      [](std::int64_t) {
                                                        return Vblank{Vblank::kTimedOut, 0};
                                                      },
                                                      "the blank was late, over 1.5 periods"},
                                         FallBackCase{"too_soon",
                                                      [](std::int64_t) {
                                                        return Vblank{Vblank::kBlank, backend.now_ns};
                                                      },
                                                      "the wait for the blank came back within half a period"}),
                         [](const testing::TestParamInfo<FallBackCase>& info) { return info.param.name; });

TEST_F(LayerRunTest, AWaitForTheBlankThatIsGoneLeavesTheTimerForGood) {
  backend.vblank_source = "Test Blank";
  backend.vblank = Every16Ms;
  ASSERT_EQ(StartPlatform(), 0);
  for (int frame = 0; frame < 5; ++frame) ASSERT_EQ(Pass(), 0);
  backend.vblank = [](std::int64_t) {
    backend.vblank_source = nullptr;
    return Vblank{Vblank::kFailed, 0};
  };
  ASSERT_EQ(Pass(), 0);
  EXPECT_TRUE(Logged("pacing changed to own timer, 16.667 ms per frame: the wait for the blank is gone"));
  const std::size_t waits = backend.blank_deadlines.size();
  const std::int64_t gone_at = backend.now_ns;
  while (backend.now_ns < gone_at + 3 * kSecond) ASSERT_EQ(Pass(), 0);
  EXPECT_EQ(backend.blank_deadlines.size(), waits);
  ShutdownPlatform();
  EXPECT_EQ(backend.LogLines().back(), "pacing: own timer, 16.667 ms per frame");
}

}  // namespace
