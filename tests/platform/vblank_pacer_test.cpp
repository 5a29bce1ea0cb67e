// The rule for when a frame is shown, run by a frame loop like a layer's over a fake source of
// vertical blanks and a fake clock. Every frame's waits are recorded, so that each case also
// checks that no frame waits for a blank and then for the timer as well.
#include "vblank_pacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::int64_t kPeriod = 16'666'667;
constexpr std::int64_t kWork = 2'000'000;
constexpr std::int64_t kSecond = 1'000'000'000;

using Outcome = VblankPacer::Outcome;
using Pacing = VblankPacer::Pacing;
using FallBack = VblankPacer::FallBack;

// What the system's wait for the blank does, as the test sets it between frames.
struct FakeBlanks {
  enum class Mode { kEvery, kFails, kAtOnce };
  Mode mode = Mode::kEvery;
  // Blanks fall at phase + k * period.
  std::int64_t period_ns = kPeriod;
  std::int64_t phase_ns = 3'000'000;

  struct Reply {
    Outcome outcome;
    std::int64_t at_ns;
  };

  // A wait begun at `start_ns` that gives up at `deadline_ns`.
  Reply Wait(std::int64_t start_ns, std::int64_t deadline_ns) const {
    if (mode == Mode::kFails) return {Outcome::kFailed, start_ns};
    if (mode == Mode::kAtOnce) return {Outcome::kBlank, start_ns};
    const std::int64_t next = phase_ns + ((start_ns - phase_ns) / period_ns + 1) * period_ns;
    return next <= deadline_ns ? Reply{Outcome::kBlank, next} : Reply{Outcome::kTimedOut, deadline_ns};
  }
};

// One frame's waits, as the loop made them.
struct Frame {
  bool asked_for_blank = false;
  Outcome outcome = Outcome::kBlank;
  std::int64_t blank_wait_ns = 0;
  std::int64_t timer_wait_ns = 0;
  std::int64_t shown_ns = 0;
  // A try of the blank changes the pacing before the wait, and a fall-back after it.
  Pacing pacing_before_wait = Pacing::kTimer;
  Pacing pacing_after = Pacing::kTimer;
  bool changed = false;
};

// A layer's present: one wait for the blank, or the timer's sleep; then the frame's own work.
class FrameLoop {
 public:
  explicit FrameLoop(bool vblank_available = true, std::int64_t period_ns = kPeriod)
      : pacer(period_ns, vblank_available) {}

  Frame Run() {
    Frame frame;
    const std::int64_t start = now;
    std::int64_t show_at = 0;
    frame.asked_for_blank = pacer.WaitsForBlank(start);
    frame.pacing_before_wait = pacer.pacing();
    if (frame.asked_for_blank) {
      const FakeBlanks::Reply reply = blanks.Wait(start, pacer.BlankDeadline(start));
      frame.outcome = reply.outcome;
      frame.blank_wait_ns = reply.at_ns - start;
      now = reply.at_ns;
      show_at = pacer.Waited(reply.outcome, now);
    } else {
      show_at = pacer.TimerDeadline(start);
    }
    if (show_at > now) {
      frame.timer_wait_ns = show_at - now;
      now = show_at;
    }
    // The process held up in its sleep: the frame goes out later than it was to.
    now += held_up_ns;
    held_up_ns = 0;
    pacer.ShownAt(now);
    frame.shown_ns = now;
    frame.pacing_after = pacer.pacing();
    frame.changed = pacer.TakeChanged();
    // A wait for the blank that lasted is the frame's one wait.
    EXPECT_FALSE(frame.blank_wait_ns >= pacer.period_ns() / 2 && frame.timer_wait_ns > 0)
        << "frame " << frames.size() << " waited " << frame.blank_wait_ns << " ns for the blank and then "
        << frame.timer_wait_ns << " ns for the timer";
    frames.push_back(frame);
    now += work_ns;
    return frame;
  }

  // Runs frames until the clock passes `until_ns`.
  void RunUntil(std::int64_t until_ns) {
    while (now < until_ns) Run();
  }

  std::int64_t Interval(std::size_t frame) const { return frames[frame].shown_ns - frames[frame - 1].shown_ns; }

  VblankPacer pacer;
  FakeBlanks blanks;
  // What each frame does after it is shown.
  std::int64_t work_ns = kWork;
  // How much later than its time the next frame goes out, once.
  std::int64_t held_up_ns = 0;
  std::int64_t now = 10 * kSecond;
  std::vector<Frame> frames;
};

TEST(VblankPacer, BlanksPaceEveryFrameAtTheDisplaysOwnRate) {
  // A 59.94 Hz display that the system reports as 60 Hz: the blanks set the rate, not the period.
  const std::int64_t blank_period = 16'683'350;
  FrameLoop loop;
  loop.blanks.period_ns = blank_period;
  loop.RunUntil(loop.now + 60 * kSecond);
  for (std::size_t i = 0; i < loop.frames.size(); ++i) {
    const Frame& frame = loop.frames[i];
    ASSERT_TRUE(frame.asked_for_blank) << i;
    ASSERT_EQ(frame.outcome, Outcome::kBlank) << i;
    ASSERT_EQ(frame.timer_wait_ns, 0) << i;
    ASSERT_EQ((frame.shown_ns - loop.blanks.phase_ns) % blank_period, 0) << "frame " << i << " off the blanks";
    if (i > 0) {
      ASSERT_EQ(loop.Interval(i), blank_period) << i;
    }
    ASSERT_FALSE(frame.changed) << i;
  }
  EXPECT_EQ(loop.pacer.pacing(), Pacing::kVblank);
  EXPECT_EQ(loop.pacer.fell_back(), FallBack::kNone);
}

TEST(VblankPacer, ALateBlankLetsTheTimerTakeTheFrameAndIsTriedAgainLater) {
  FrameLoop loop;
  loop.RunUntil(loop.now + kSecond);
  const std::size_t paced = loop.frames.size();
  // The window goes off screen: the server's blanks come once a second.
  loop.blanks.period_ns = kSecond;
  loop.blanks.phase_ns = loop.now + kSecond / 2;
  const Frame late = loop.Run();
  EXPECT_EQ(late.outcome, Outcome::kTimedOut);
  EXPECT_EQ(late.blank_wait_ns, kPeriod * 3 / 2) << "waited past one and a half periods";
  EXPECT_EQ(late.timer_wait_ns, 0) << "a frame that waited out the blank's deadline waits no more";
  EXPECT_EQ(late.pacing_after, Pacing::kTimer);
  EXPECT_EQ(loop.pacer.fell_back(), FallBack::kLate);
  const std::int64_t fell_back_at = late.shown_ns;
  const std::int64_t last_blank = loop.frames[paced - 1].shown_ns;

  // On the timer, on the blanks' grid from the last blank on, with no wait for the blank: the
  // late frame took the slot a period after it.
  std::int64_t slot = last_blank + 2 * kPeriod;
  while (loop.now < fell_back_at + VblankPacer::kRetryAfterNs - kPeriod) {
    const Frame frame = loop.Run();
    ASSERT_FALSE(frame.asked_for_blank) << loop.frames.size();
    ASSERT_EQ(frame.shown_ns, slot) << loop.frames.size();
    slot += kPeriod;
  }
  EXPECT_GT(loop.frames.size() - paced, 55u);

  // The blanks are back at 60 Hz, at a phase of their own: tried again once the time is up, the
  // first blank is taken even if it comes soon after the timer's last frame, and they pace again.
  loop.blanks.period_ns = kPeriod;
  loop.blanks.phase_ns = loop.frames.back().shown_ns + kWork + 1'000'000;
  loop.RunUntil(fell_back_at + VblankPacer::kRetryAfterNs);
  const std::size_t retried = loop.frames.size();
  loop.RunUntil(loop.now + kSecond);
  ASSERT_TRUE(loop.frames[retried].asked_for_blank);
  for (std::size_t i = retried; i < loop.frames.size(); ++i) {
    ASSERT_EQ(loop.frames[i].outcome, Outcome::kBlank) << i;
    ASSERT_EQ(loop.frames[i].pacing_after, Pacing::kVblank) << i;
    if (i > retried) {
      ASSERT_EQ(loop.Interval(i), kPeriod) << i;
    }
  }
}

TEST(VblankPacer, ALateFirstBlankStartsTheTimerAPeriodAfterTheLateFrame) {
  // The first wait of all times out (the X server is busy at start-up): the timer has no slot
  // before it to go on from, and must not show the next frame at once.
  FrameLoop loop;
  loop.blanks.period_ns = kSecond;
  loop.blanks.phase_ns = loop.now + kSecond / 2;
  ASSERT_EQ(loop.Run().outcome, Outcome::kTimedOut);
  for (int i = 0; i < 5; ++i) {
    ASSERT_FALSE(loop.Run().asked_for_blank) << i;
    EXPECT_EQ(loop.Interval(loop.frames.size() - 1), kPeriod) << i;
  }
}

TEST(VblankPacer, StillLateBlanksFallBackAgainOncePerTry) {
  FrameLoop loop;
  loop.blanks.period_ns = kSecond;
  loop.blanks.phase_ns = loop.now + kSecond / 2 + 123;
  loop.RunUntil(loop.now + 10 * kSecond);
  int tries = 0;
  for (std::size_t i = 0; i < loop.frames.size(); ++i) {
    const Frame& frame = loop.frames[i];
    if (!frame.asked_for_blank) continue;
    ++tries;
    // A try that caught a blank after all paces that frame; the next try is late again.
    if (frame.outcome == Outcome::kBlank) continue;
    ASSERT_EQ(frame.outcome, Outcome::kTimedOut) << i;
    ASSERT_EQ(frame.pacing_after, Pacing::kTimer) << i;
    if (i + 1 < loop.frames.size()) {
      ASSERT_FALSE(loop.frames[i + 1].asked_for_blank) << "tried again at once";
    }
  }
  // One try a second, give or take the frame the retry time falls in.
  EXPECT_GE(tries, 10);
  EXPECT_LE(tries, 12);
}

TEST(VblankPacer, AFailedWaitGoesOverToTheTimerAtOnce) {
  FrameLoop loop;
  loop.RunUntil(loop.now + kSecond / 2);
  const std::int64_t last_blank = loop.frames.back().shown_ns;
  // Past half a period of work, so that the wait does not come back too soon as well.
  loop.now += 10'000'000 - kWork;
  loop.blanks.mode = FakeBlanks::Mode::kFails;
  const Frame failed = loop.Run();
  EXPECT_TRUE(failed.asked_for_blank);
  EXPECT_EQ(failed.pacing_after, Pacing::kTimer);
  EXPECT_EQ(loop.pacer.fell_back(), FallBack::kFailed);
  // The timer goes on one period from the last blank.
  EXPECT_EQ(failed.shown_ns, last_blank + kPeriod);
  loop.RunUntil(failed.shown_ns + VblankPacer::kRetryAfterNs - kPeriod);
  for (std::size_t i = loop.frames.size() - 50; i < loop.frames.size(); ++i) {
    ASSERT_FALSE(loop.frames[i].asked_for_blank) << i;
    ASSERT_EQ(loop.Interval(i), kPeriod) << i;
  }
}

TEST(VblankPacer, AWaitThatComesBackTooSoonGoesOverToTheTimer) {
  const struct {
    const char* what;
    FakeBlanks::Mode mode;
    std::int64_t blank_period_ns;
  } cases[] = {
      {"a wait that returns at once", FakeBlanks::Mode::kAtOnce, kPeriod},
      {"blanks four times as often as the period", FakeBlanks::Mode::kEvery, kPeriod / 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FrameLoop loop;
    loop.RunUntil(loop.now + kSecond / 2);
    const std::int64_t last_blank = loop.frames.back().shown_ns;
    loop.blanks.mode = c.mode;
    loop.blanks.period_ns = c.blank_period_ns;
    const Frame soon = loop.Run();
    EXPECT_LT(soon.blank_wait_ns, kPeriod / 2);
    EXPECT_EQ(soon.pacing_after, Pacing::kTimer);
    EXPECT_EQ(loop.pacer.fell_back(), FallBack::kTooSoon);
    EXPECT_EQ(soon.shown_ns, last_blank + kPeriod) << "the timer shows the frame that did not wait";
    loop.RunUntil(loop.now + kSecond / 2);
    for (std::size_t i = loop.frames.size() - 20; i < loop.frames.size(); ++i) {
      ASSERT_EQ(loop.Interval(i), kPeriod) << i;
    }
  }
}

TEST(VblankPacer, ATimerAfterFasterBlanksGoesOnFromTheLastBlank) {
  // A 75 Hz display where the system reported no rate, so the timer's period is 60 Hz's.
  FrameLoop loop;
  loop.blanks.period_ns = 13'333'333;
  loop.RunUntil(loop.now + 5 * kSecond);
  const std::int64_t last_blank = loop.frames.back().shown_ns;
  loop.blanks.mode = FakeBlanks::Mode::kFails;
  const Frame failed = loop.Run();
  EXPECT_EQ(failed.shown_ns, last_blank + kPeriod);
  loop.Run();
  EXPECT_EQ(loop.Interval(loop.frames.size() - 1), kPeriod);
}

TEST(VblankPacer, ReportsEveryChangeOfPacingOnce) {
  FrameLoop loop;
  const struct {
    FakeBlanks::Mode mode;
    std::int64_t blank_period_ns;
    std::int64_t for_ns;
  } spans[] = {
      {FakeBlanks::Mode::kEvery, kPeriod, kSecond / 2},  {FakeBlanks::Mode::kEvery, kSecond, 3 * kSecond},
      {FakeBlanks::Mode::kEvery, kPeriod, 2 * kSecond},  {FakeBlanks::Mode::kFails, kPeriod, 3 * kSecond},
      {FakeBlanks::Mode::kAtOnce, kPeriod, 3 * kSecond}, {FakeBlanks::Mode::kEvery, kPeriod, 2 * kSecond},
  };
  for (const auto& span : spans) {
    loop.blanks.mode = span.mode;
    loop.blanks.period_ns = span.blank_period_ns;
    loop.RunUntil(loop.now + span.for_ns);
  }
  int changes = 0;
  Pacing before = Pacing::kVblank;
  for (std::size_t i = 0; i < loop.frames.size(); ++i) {
    const Frame& frame = loop.frames[i];
    ASSERT_EQ(frame.changed, frame.pacing_before_wait != before || frame.pacing_after != frame.pacing_before_wait) << i;
    changes += frame.changed ? 1 : 0;
    before = frame.pacing_after;
  }
  // Late, back, failed and back at each try, too soon and back at each try: at least a change a
  // span, and it ends on the blanks.
  EXPECT_GE(changes, 10);
  EXPECT_EQ(loop.pacer.pacing(), Pacing::kVblank);
  EXPECT_FALSE(loop.pacer.TakeChanged());
}

TEST(VblankPacer, AFrameHeldUpInTheTimersSleepIsFollowedAPeriodAfterNotAtOnce) {
  // Held up a little, the timer keeps its schedule; over half a period, it goes on from the late
  // frame. Either way the frame after the late one is not shown at once.
  struct Case {
    std::int64_t held_up_ns;
    std::int64_t next_interval_ns;
  };
  for (const Case c : {Case{5'000'000, kPeriod - 5'000'000}, Case{30'000'000, kPeriod}, Case{kSecond, kPeriod}}) {
    for (const bool vblank_available : {false, true}) {
      FrameLoop loop(vblank_available);
      // With the blank, the timer paces after a wait that fails.
      if (vblank_available) loop.blanks.mode = FakeBlanks::Mode::kFails;
      loop.RunUntil(loop.now + kSecond / 2);
      loop.held_up_ns = c.held_up_ns;
      loop.Run();
      loop.Run();
      const std::size_t last = loop.frames.size() - 1;
      const char* after = vblank_available ? " after a failed blank" : "";
      EXPECT_EQ(loop.Interval(last - 1), kPeriod + c.held_up_ns) << c.held_up_ns << after;
      EXPECT_EQ(loop.Interval(last), c.next_interval_ns) << c.held_up_ns << after;
    }
  }
}

TEST(VblankPacer, WithoutAWaitForTheBlankTheTimerPacesAndNothingChanges) {
  FrameLoop loop(false);
  loop.RunUntil(loop.now + 3 * kSecond);
  for (std::size_t i = 0; i < loop.frames.size(); ++i) {
    ASSERT_FALSE(loop.frames[i].asked_for_blank) << i;
    ASSERT_FALSE(loop.frames[i].changed) << i;
    if (i > 0) {
      ASSERT_EQ(loop.Interval(i), kPeriod) << i;
    }
  }
  EXPECT_EQ(loop.pacer.fell_back(), FallBack::kNone);
}

}  // namespace
