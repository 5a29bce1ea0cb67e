// The draw list through the platform operations: what each frame's texts leave on the back
// surface, and which boxes of it the window is sent. After every frame both the back surface and
// what the window was sent must be the picture of the frame's texts as if drawn afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "platform.h"
#include "standin_backend.h"

// Stands at global scope beside the operators below, because std::vector's comparison and
// GoogleTest find these by argument-dependent lookup, which does not see into the unnamed
// namespace.
bool operator==(const Box& a, const Box& b) { return std::tie(a.x, a.y, a.w, a.h) == std::tie(b.x, b.y, b.w, b.h); }
// Compares the same four fields as operator==, so sorting puts equal sets of boxes into the same
// sequence. Which field leads does not matter to the tests.
bool operator<(const Box& a, const Box& b) { return std::tie(a.y, a.x, a.h, a.w) < std::tie(b.y, b.x, b.h, b.w); }
void PrintTo(const Box& box, std::ostream* out) {
  *out << "{" << box.x << "," << box.y << " " << box.w << "x" << box.h << "}";
}

namespace {

constexpr ColorValue kGreen = 0x00FF00;
constexpr ColorValue kWhite = 0xFFFFFF;
// Used as the height of every expected box. The DrawListCases tests set no font size, so this must
// equal the size the layer starts with.
constexpr int kSize = 16;
const Box kWholeArea{0, 0, kAreaWidth, kAreaHeight};

struct Text {
  int x;
  int y;
  ColorValue color;
  std::string text;
};

// The cases fill this by position, so a new field belongs at the end, with a default.
struct Frame {
  std::vector<Text> texts;
  // The boxes sent to the window, in any order; nullopt: ShowBoxes is not called.
  std::optional<std::vector<Box>> sent;
  // When false, the texts of earlier frames stay on the surface, and the expected picture keeps
  // them too.
  bool cleared = true;
  // The window was uncovered before this frame.
  bool exposed = false;
};

// The name also becomes the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct DrawCase {
  const char* name;
  std::vector<Frame> frames;
};

void PrintTo(const DrawCase& c, std::ostream* out) { *out << c.name; }

// The box is not cut to the area, so cases at the edge spell out their boxes instead. "porukami"
// at 8 pixels a letter gives 64x16.
Box BoxOf(int x, int y, const char* text) {
  return Box{x, y, kGlyphWidth * static_cast<int>(std::string(text).size()), kSize};
}

// The picture `texts` make, the later over the earlier.
std::vector<std::uint32_t> PictureOf(const std::vector<Text>& texts) {
  // Zero is black, which is what a cleared surface holds.
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(kAreaWidth) * kAreaHeight, 0);
  for (const Text& text : texts) {
    const int right = std::min(text.x + kGlyphWidth * static_cast<int>(text.text.size()), kAreaWidth);
    for (int y = std::max(text.y, 0); y < std::min(text.y + kSize, kAreaHeight); ++y) {
      for (int x = std::max(text.x, 0); x < right; ++x) picture[y * kAreaWidth + x] = text.color;
    }
  }
  return picture;
}

// Where `shown` differs from `picture` first, or "" where it does not.
std::string FirstDifference(const std::uint32_t* shown, const std::vector<std::uint32_t>& picture) {
  // Reads a full area of pixels from `shown`, so the caller must pass a buffer of at least that
  // size. It stops at the first mismatch to keep the failure message to one pixel.
  for (int i = 0; i < kAreaWidth * kAreaHeight; ++i) {
    if (shown[i] != picture[i]) {
      return "at " + std::to_string(i % kAreaWidth) + "," + std::to_string(i / kAreaWidth) + ": " +
             std::to_string(shown[i]) + " where " + std::to_string(picture[i]);
    }
  }
  return "";
}

class DrawListCases : public testing::TestWithParam<DrawCase> {
 protected:
  void SetUp() override {
    // The reset comes before the start so that nothing recorded by an earlier test counts in this
    // one.
    ResetBackend();
    ASSERT_EQ(StartPlatform(), 0);
    SetDrawTarget(kBackSurface);
  }
  void TearDown() override { ShutdownPlatform(); }
};

TEST_P(DrawListCases, SendOnlyWhatChangedAndShowEachFrameAsDrawnAfresh) {
  // Every text drawn since the last clear, across frames, not just those of the current frame.
  std::vector<Text> visible;
  int index = 0;
  for (const Frame& frame : GetParam().frames) {
    SCOPED_TRACE("frame " + std::to_string(index++));
    // Assigned in every frame, so an exposure set for one frame does not carry over to the next.
    // It has to be in place before the messages are handled.
    backend.on_pump = frame.exposed ? NoteWindowExposed : std::function<void()>();
    ASSERT_EQ(HandleWindowMessages(), 0);
    if (frame.cleared) {
      ClearDrawSurface();
      visible.clear();
    }
    for (const Text& text : frame.texts) {
      ASSERT_EQ(DrawFormattedText(text.x, text.y, text.color, "%s", text.text.c_str()), 0);
      visible.push_back(text);
    }
    // The backend's list of sends grows over the whole test, so only the growth from here on
    // belongs to this frame.
    const std::size_t sent_before = backend.shown.size();
    ASSERT_EQ(PresentFrame(), 0);
    if (frame.sent) {
      // Fatal on failure, since back() below needs an entry. It also holds the layer to one send
      // per frame, however many boxes that carries.
      ASSERT_EQ(backend.shown.size(), sent_before + 1);
      std::vector<Box> sent = backend.shown.back();
      std::vector<Box> expected = *frame.sent;
      std::sort(sent.begin(), sent.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(sent, expected);
    } else {
      EXPECT_EQ(backend.shown.size(), sent_before) << "sent what did not change";
    }
    // Both are checked because they fail differently: a missing box leaves the window stale while
    // the back surface is right.
    const std::vector<std::uint32_t> picture = PictureOf(visible);
    EXPECT_EQ(FirstDifference(BackSurface(), picture), "") << "the back surface";
    EXPECT_EQ(FirstDifference(backend.window.data(), picture), "") << "the window";
  }
}

// Expected boxes are worked out by hand. A "K" moved from y 50 to 52 covers rows 50-65 and then
// 52-67, so one box of 8x18 holds both. "XXXX" spans x 100-131 and so joins the boxes of "A"
// (100-107) and "B" (120-127), which do not touch each other. At the edge, rows 470-485 and
// 472-487 are cut at 480, leaving 4x10 from 636,470.
INSTANTIATE_TEST_SUITE_P(
    Frames, DrawListCases,
    testing::Values(
        DrawCase{"first_frame_shows_the_whole_area", {{{{100, 50, kGreen, "K"}}, {{kWholeArea}}}}},
        // The game's first presentation, before anything is drawn.
        DrawCase{"empty_first_frame_shows_the_whole_area", {{{}, {{kWholeArea}}}}},
        DrawCase{"unchanged_frames_send_nothing",
                 {{{{100, 50, kGreen, "K"}}, {{kWholeArea}}},
                  {{{100, 50, kGreen, "K"}}, std::nullopt},
                  {{{100, 50, kGreen, "K"}}, std::nullopt}}},
        DrawCase{"letter_moved_a_little_sends_one_box_around_both",
                 {{{{100, 50, kGreen, "K"}}, {{kWholeArea}}}, {{{100, 52, kGreen, "K"}}, {{Box{100, 50, 8, 18}}}}}},
        DrawCase{"letter_moved_away_sends_both_boxes",
                 {{{{100, 50, kGreen, "K"}}, {{kWholeArea}}},
                  {{{300, 200, kGreen, "K"}}, {{BoxOf(100, 50, "K"), BoxOf(300, 200, "K")}}}}},
        // A list that changed is drawn anew: the texts that stay are sent again too.
        DrawCase{"removed_text_is_cleared_to_black",
                 {{{{100, 50, kGreen, "K"}, {150, 200, kWhite, "porukami"}}, {{kWholeArea}}},
                  {{{150, 200, kWhite, "porukami"}}, {{BoxOf(100, 50, "K"), BoxOf(150, 200, "porukami")}}}}},
        DrawCase{"empty_frame_after_a_text_clears_it",
                 {{{{100, 50, kGreen, "K"}}, {{kWholeArea}}}, {{}, {{BoxOf(100, 50, "K")}}}, {{}, std::nullopt}}},
        DrawCase{"recoloured_text_sends_its_box",
                 {{{{100, 50, kGreen, "K"}}, {{kWholeArea}}}, {{{100, 50, kWhite, "K"}}, {{BoxOf(100, 50, "K")}}}}},
        DrawCase{"changed_text_in_place_sends_its_box",
                 {{{{150, 200, kWhite, "score:1"}}, {{kWholeArea}}},
                  {{{150, 200, kWhite, "score:2"}}, {{BoxOf(150, 200, "score:2")}}}}},
        // Boxes that meet are merged, also where a merged box comes to meet one listed before.
        DrawCase{"long_text_over_two_short_ones_sends_one_box",
                 {{{{100, 50, kGreen, "A"}, {120, 50, kGreen, "B"}}, {{kWholeArea}}},
                  {{{100, 50, kWhite, "XXXX"}}, {{BoxOf(100, 50, "XXXX")}}}}},
        DrawCase{"frame_drawn_without_a_clear_draws_over_the_last",
                 {{{{100, 50, kGreen, "K"}}, {{kWholeArea}}},
                  {{{300, 50, kGreen, "Z"}}, {{BoxOf(100, 50, "K"), BoxOf(300, 50, "Z")}}, false},
                  {{}, std::nullopt, false}}},
        DrawCase{"exposed_window_gets_the_whole_area_next",
                 {{{{100, 50, kGreen, "K"}}, {{kWholeArea}}},
                  {{{100, 50, kGreen, "K"}}, {{kWholeArea}}, true, true},
                  {{{100, 50, kGreen, "K"}}, std::nullopt}}},
        DrawCase{"text_at_the_edge_is_cut_to_the_area",
                 {{{{636, 470, kGreen, "K"}}, {{kWholeArea}}}, {{{636, 472, kGreen, "K"}}, {{Box{636, 470, 4, 10}}}}}},
        DrawCase{"text_outside_the_area_sends_nothing",
                 {{{{700, 50, kGreen, "K"}}, {{kWholeArea}}}, {{{700, 60, kGreen, "K"}}, std::nullopt}}}),
    [](const testing::TestParamInfo<DrawCase>& info) { return info.param.name; });

// Leaves StartPlatform to each test, so that a test can change the backend's settings before the
// layer starts.
class DrawListTest : public testing::Test {
 protected:
  void SetUp() override { ResetBackend(); }
  void TearDown() override { ShutdownPlatform(); }
};

TEST_F(DrawListTest, ATextDrawnEveryFrameIsRenderedOncePerSize) {
  ASSERT_EQ(StartPlatform(), 0);
  // The letter moves in every frame, so no frame repeats the last and each has to be drawn. A
  // single render therefore shows that the rendered text is reused, not that drawing was skipped.
  for (int y = 0; y < 20; ++y) {
    ClearDrawSurface();
    DrawFormattedText(100, y, kGreen, "%c", 'K');
    PresentFrame();
  }
  EXPECT_EQ(backend.renders, 1);
  // The same letter at another size is a different rendering, which brings the count to two.
  SetDefaultFontSize(32);
  ClearDrawSurface();
  DrawFormattedText(100, 0, kGreen, "%c", 'K');
  PresentFrame();
  EXPECT_EQ(backend.renders, 2);
  EXPECT_EQ(backend.Count("SetGlyphSize(32)"), 1);
}

// Cells taller than the font size stand out equally above and below the text's box.
TEST_F(DrawListTest, TextsStandWhereTheirCellsStart) {
  // With a font size of 16 the cell is 20 rows high and starts 2 rows above y 50. It fills rows 48
  // to 67, so the checks below look at both of those and at the black rows 47 and 68 next to them.
  backend.cell_extra = 4;
  ASSERT_EQ(StartPlatform(), 0);
  ClearDrawSurface();
  DrawFormattedText(100, 50, kGreen, "K");
  PresentFrame();
  const std::uint32_t* back = BackSurface();
  EXPECT_EQ(back[47 * kAreaWidth + 100], 0U);
  EXPECT_EQ(back[48 * kAreaWidth + 100], kGreen);
  EXPECT_EQ(back[67 * kAreaWidth + 100], kGreen);
  EXPECT_EQ(back[68 * kAreaWidth + 100], 0U);
}

TEST_F(DrawListTest, TextsBeyondWhatAFrameKeepsAreRefusedAndLoggedOnce) {
  ASSERT_EQ(StartPlatform(), 0);
  // The second frame shows two things: the clear makes room for 64 texts again, and the message is
  // logged once for the run, not once per frame.
  for (int frame = 0; frame < 2; ++frame) {
    ClearDrawSurface();
    for (int i = 0; i < 64; ++i) EXPECT_EQ(DrawFormattedText(i, 0, kGreen, "K"), 0);
    // The 65th text is refused with -1, and the 64 before it are unaffected.
    EXPECT_EQ(DrawFormattedText(0, 100, kGreen, "K"), -1);
    PresentFrame();
  }
  const std::vector<std::string> lines = backend.LogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "error: more texts in one frame than the layer keeps; the rest are not drawn"),
            1);
}

// Red is the top byte: 300 becomes FF, -5 becomes 00 and 128 stays 80.
TEST_F(DrawListTest, PackedColoursAreClampedToTheByte) {
  EXPECT_EQ(PackColor(300, -5, 128), 0xFF0080U);
  EXPECT_EQ(PackColor(0, 255, 0), kGreen);
}

}  // namespace
