// The backend's glyphs on IPAGothic, the face the game's text positions were laid out for.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "backend.h"
#include "font_lookup.h"
#include "linux_backend.h"
#include "private_font_config.h"

namespace {

// Checks text rendering on a real font file: glyph cell size, bitmap layout, text width and size
// changes. SetUp starts the font and sets size 32, Render turns bytes into a GlyphImage, and
// SetPixels counts its ink. TearDown runs even after a skipped or failed SetUp, so its calls may
// come with no font open.
class GlyphsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!PrivateFontConfig::IpaFontsInstalled()) GTEST_SKIP() << "no IPA fonts";
    fonts_.Use();
    fonts_.Offer({"ipag.ttf"});
    BeginFontStart();
    std::string error;
    ASSERT_TRUE(EndFontStart(error)) << error;
    ASSERT_TRUE(SetGlyphSize(32, cell_height_));
  }
  void TearDown() override {
    CloseFont();
    fonts_.Restore();
  }

  static GlyphImage Render(const char* text) {
    GlyphImage image;
    EXPECT_TRUE(RenderGlyphs(text, std::strlen(text), image)) << text;
    return image;
  }

  static int SetPixels(const GlyphImage& image) {
    int set = 0;
    for (int y = 0; y < image.height; ++y) {
      // Rows are packed eight pixels to a byte, leftmost in the highest bit: x = 10 is bit 5 of
      // byte 1.
      for (int x = 0; x < image.width; ++x) set += (image.bits[y * image.pitch + x / 8] >> (7 - x % 8)) & 1;
    }
    return set;
  }

  PrivateFontConfig fonts_;
  int cell_height_ = 0;
};

TEST_F(GlyphsTest, HasA32PixelCellAtSize32) { EXPECT_EQ(cell_height_, 32); }

TEST_F(GlyphsTest, RendersTheKatakanaAsGlyphsOfOneBitAPixel) {
  // "ポルカミ": katakana, so a face without them would give the same box four times.
  const GlyphImage text = Render("\x83\x7C\x83\x8B\x83\x4A\x83\x7E");
  ASSERT_EQ(text.height, 32);
  EXPECT_EQ(text.width, 4 * 32);
  // Rows round up to whole bytes: 128 pixels give (128 + 7) / 8 = 16.
  EXPECT_EQ(text.pitch, (text.width + 7) / 8);
  const int set = SetPixels(text);
  EXPECT_GT(set, 0);
  EXPECT_LT(set, text.width * text.height / 2);
}

TEST_F(GlyphsTest, LaysOutOneLineByAdvanceWidths) {
  const int one_width = Render("A").width;
  const GlyphImage line = Render("A\nA");
  // The newline must not start a second row, so the height stays one cell.
  EXPECT_EQ(line.height, cell_height_);
  EXPECT_GE(line.width, 2 * one_width);
}

TEST_F(GlyphsTest, ChangesSizeAtOnce) {
  const int large_height = Render("A").height;
  int small_cell = 0;
  ASSERT_TRUE(SetGlyphSize(16, small_cell));
  EXPECT_LT(small_cell, cell_height_);
  EXPECT_LT(Render("A").height, large_height);
}

// 0x83 opens a two-byte Shift JIS character, and here no second byte follows.
TEST_F(GlyphsTest, DrawsInvalidBytesAsAReplacementGlyph) { EXPECT_GT(Render("\x83").width, 0); }

}  // namespace
