#include "frame_repeat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Stand-ins for kept text surfaces: only their addresses are passed around.
SDL_Surface title_surface;
SDL_Surface name_surface;
SDL_Surface letter_surface;

const TextDraw kTitle{1, 150, 160, &title_surface};
const TextDraw kName{2, 150, 200, &name_surface};
const TextDraw kLetter{3, 40, 10, &letter_surface};

// The back surface as a list of draws since black, kept the way the platform keeps the real one:
// a clear or draw that FrameRepeat puts off is not done, and catching up does what was put off.
class Back {
 public:
  void Clear() {
    if (!repeat_.PutOffClear()) drawn_.clear();
  }
  void Draw(const TextDraw& draw) {
    if (repeat_.PutOff(draw)) return;
    CatchUp();
    drawn_.push_back(draw);
    ++blits_;
    repeat_.Drawn(draw);
  }
  void DrawUnkept(const TextDraw& draw) {
    CatchUp();
    drawn_.push_back(draw);
    ++blits_;
    repeat_.Drawn(TextDraw{0, draw.x, draw.y, draw.surface});
  }
  void Present() {
    if (repeat_.FallsShort()) CatchUp();
    repeat_.Presented();
  }
  std::vector<int> Ids() const {
    std::vector<int> ids;
    for (const TextDraw& draw : drawn_) ids.push_back(static_cast<int>(draw.text_id));
    return ids;
  }
  int blits() const { return blits_; }
  FrameRepeat& repeat() { return repeat_; }

 private:
  void CatchUp() {
    if (!repeat_.putting_off()) return;
    const std::span<const TextDraw> put_off = repeat_.StopPuttingOff();
    drawn_.clear();
    for (const TextDraw& draw : put_off) {
      drawn_.push_back(draw);
      ++blits_;
    }
  }

  FrameRepeat repeat_;
  std::vector<TextDraw> drawn_;
  int blits_ = 0;
};

void TitleFrame(Back& back) {
  back.Clear();
  back.Draw(kTitle);
  back.Draw(kName);
  back.Present();
}

TEST(FrameRepeat, ARepeatedFrameDrawsNothingAndLeavesTheBackAsItWas) {
  Back back;
  TitleFrame(back);
  EXPECT_EQ(back.blits(), 2);
  for (int frame = 0; frame < 5; ++frame) TitleFrame(back);
  EXPECT_EQ(back.blits(), 2);
  EXPECT_EQ(back.Ids(), (std::vector<int>{1, 2}));
}

TEST(FrameRepeat, TheFirstDifferenceCatchesUpTheClearAndTheDrawsBeforeIt) {
  Back back;
  TitleFrame(back);
  TitleFrame(back);
  back.Clear();
  back.Draw(kTitle);
  EXPECT_EQ(back.Ids(), (std::vector<int>{1, 2}));  // still the last frame
  back.Draw(kLetter);
  EXPECT_EQ(back.Ids(), (std::vector<int>{1, 3}));
  back.Present();
  // The new frame is the one to match now.
  back.Clear();
  back.Draw(kTitle);
  back.Draw(kLetter);
  back.Present();
  EXPECT_EQ(back.Ids(), (std::vector<int>{1, 3}));
  EXPECT_EQ(back.blits(), 4);
}

TEST(FrameRepeat, AMovedTextIsADifference) {
  Back back;
  TitleFrame(back);
  back.Clear();
  back.Draw(kTitle);
  back.Draw(TextDraw{kName.text_id, kName.x, kName.y + 1, kName.surface});
  back.Present();
  EXPECT_EQ(back.blits(), 4);
  back.Clear();
  back.Draw(TextDraw{kTitle.text_id, kTitle.x + 1, kTitle.y, kTitle.surface});
  back.Present();
  EXPECT_EQ(back.Ids(), (std::vector<int>{1}));
  EXPECT_EQ(back.blits(), 5);
}

TEST(FrameRepeat, AFrameThatDrawsLessIsCaughtUpBeforeItIsPresented) {
  Back back;
  TitleFrame(back);
  back.Clear();
  back.Draw(kTitle);
  back.Present();
  EXPECT_EQ(back.Ids(), (std::vector<int>{1}));
  // Nothing drawn at all, after a frame that drew something: the clear is done.
  back.Clear();
  back.Present();
  EXPECT_TRUE(back.Ids().empty());
  // Two empty frames in a row are a repeat.
  const int blits = back.blits();
  back.Clear();
  back.Present();
  EXPECT_EQ(back.blits(), blits);
  EXPECT_TRUE(back.Ids().empty());
}

TEST(FrameRepeat, AFrameWithoutAClearOrWithAnUnkeptTextIsNeverMatched) {
  Back back;
  // Drawn onto whatever was there: the back is not "black and these draws".
  back.Draw(kTitle);
  back.Present();
  back.Clear();
  back.Draw(kTitle);
  EXPECT_EQ(back.blits(), 2);
  back.Present();
  TitleFrame(back);
  back.Clear();
  back.Draw(kTitle);
  back.DrawUnkept(kName);
  back.Present();
  const int blits = back.blits();
  back.Clear();
  back.Draw(kTitle);
  back.DrawUnkept(kName);
  back.Present();
  EXPECT_EQ(back.blits(), blits + 2);
  EXPECT_EQ(back.Ids(), (std::vector<int>{1, 2}));
}

TEST(FrameRepeat, DrawingAfterThePresentationSpoilsTheMatch) {
  Back back;
  TitleFrame(back);
  back.Draw(kLetter);  // before the next clear: the back now holds more than the last frame
  back.Present();
  TitleFrame(back);
  EXPECT_EQ(back.Ids(), (std::vector<int>{1, 2}));
  EXPECT_EQ(back.blits(), 5);
}

TEST(FrameRepeat, ASecondClearInAFrameStartsTheMatchAgain) {
  Back back;
  TitleFrame(back);
  back.Clear();
  back.Draw(kTitle);
  back.Clear();
  back.Draw(kTitle);
  back.Draw(kName);
  back.Present();
  EXPECT_EQ(back.blits(), 2);
  back.Clear();
  back.Draw(kTitle);
  back.Clear();
  back.Draw(kName);
  back.Present();
  EXPECT_EQ(back.Ids(), (std::vector<int>{2}));
}

TEST(FrameRepeat, AFrameOfMoreDrawsThanItsCapacityIsNotMatched) {
  Back back;
  auto many = [&] {
    back.Clear();
    for (int i = 0; i <= FrameRepeat::kCapacity; ++i) back.Draw(TextDraw{1, i, 0, &title_surface});
    back.Present();
  };
  many();
  many();
  EXPECT_EQ(back.blits(), 2 * (FrameRepeat::kCapacity + 1));
  EXPECT_EQ(back.Ids().size(), static_cast<std::size_t>(FrameRepeat::kCapacity + 1));
}

TEST(FrameRepeat, AForgottenFrameIsNotMatched) {
  Back back;
  back.Clear();
  back.Draw(kTitle);
  back.repeat().Forget();  // a draw that failed part way
  back.Present();
  back.Clear();
  back.Draw(kTitle);
  back.Present();
  EXPECT_EQ(back.blits(), 2);
}

}  // namespace
