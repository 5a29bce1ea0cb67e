/*
 * Renders short texts with a real font and checks their size, colours and reuse. SetUp narrows
 * fontconfig to one font file before it looks for a face, then opens the renderer at size 32;
 * TearDown undoes this in reverse. The tests never free what Render returns, because the renderer
 * keeps those surfaces and may hand them out again.
 */
#include "text_renderer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "posix.h"
#include "private_font_config.h"

namespace {

// On IPAGothic, the face the game's text positions were laid out for.
class TextRendererTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!PrivateFontConfig::IpaFontsInstalled()) GTEST_SKIP() << "no IPA fonts";
    // Has to come before the face search, which would otherwise see the machine's fonts.
    fonts_.Use();
    fonts_.Offer({"ipag.ttf"});
    std::string error;
    ASSERT_TRUE(FindJapaneseMonospaceFace(face_, error)) << error;
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    ASSERT_TRUE(text_.Open(face_.file, face_.index, face_.needs_emboldening, 32)) << TTF_GetError();
    format_ = SDL_AllocFormat(SDL_PIXELFORMAT_RGB888);
  }
  void TearDown() override {
    // Fonts must be closed before TTF_Quit. This also runs after a skipped SetUp, when format_ is
    // still null and Restore finds nothing to undo.
    text_.Close();
    SDL_FreeFormat(format_);
    TTF_Quit();
    fonts_.Restore();
  }

  // Every pixel value the surface shows when blitted onto a background of `background`.
  std::set<Uint32> ColoursOnBackground(SDL_Surface* text, Uint32 background) {
    // Uses the format the texts are rendered for, so its pixels compare directly with SDL_MapRGB
    // values.
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, text->w, text->h, 32, format_->format);
    SDL_FillRect(target, nullptr, background);
    SDL_BlitSurface(text, nullptr, target, nullptr);
    std::set<Uint32> colours;
    for (int y = 0; y < target->h; ++y) {
      // The pitch counts bytes and may include padding, so rows are found by bytes before the
      // cast.
      const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(target->pixels) +
                                                        static_cast<std::ptrdiff_t>(y) * target->pitch);
      for (int x = 0; x < target->w; ++x) colours.insert(row[x]);
    }
    SDL_FreeSurface(target);
    return colours;
  }

  PrivateFontConfig fonts_;
  FontFace face_;
  TextRenderer text_;
  SDL_PixelFormat* format_ = nullptr;
};

TEST_F(TextRendererTest, HasA32PixelCellAtSize32) { EXPECT_EQ(text_.cell_height(), 32) << face_.file; }

TEST_F(TextRendererTest, DrawsOpaqueGlyphPixelsAndLeavesTheRestAlone) {
  // "ポルカミ": katakana, so a face without them would give the same box four times.
  SDL_Surface* text = text_.Render("\x83\x7C\x83\x8B\x83\x4A\x83\x7E", SDL_Color{255, 255, 255, 255}, format_);
  ASSERT_NE(text, nullptr) << TTF_GetError();
  const Uint32 white = SDL_MapRGB(format_, 255, 255, 255);
  const Uint32 backdrop = SDL_MapRGB(format_, 10, 20, 30);
  // Smoothed edges would add blends of the two colours, and an empty drawing would lack white.
  EXPECT_EQ(ColoursOnBackground(text, backdrop), (std::set<Uint32>{white, backdrop}));
}

TEST_F(TextRendererTest, LaysOutOneLineByAdvanceWidths) {
  SDL_Surface* one = text_.Render("A", SDL_Color{0, 255, 0, 255}, format_);
  ASSERT_NE(one, nullptr);
  const int one_width = one->w;
  SDL_Surface* line = text_.Render("A\nA", SDL_Color{0, 255, 0, 255}, format_);
  ASSERT_NE(line, nullptr);
  // The newline must not start a second row: the height stays one cell, and both letters stand
  // side by side.
  EXPECT_EQ(line->h, text_.cell_height());
  EXPECT_GE(line->w, 2 * one_width);
}

TEST_F(TextRendererTest, KeepsRenderedTextsUntilTheSizeChanges) {
  const SDL_Color green{0, 255, 0, 255};
  SDL_Surface* first = text_.Render("A", green, format_);
  ASSERT_NE(first, nullptr);
  // Copied now, as the surface may be gone once the size changes.
  const int large_height = first->h;
  // The same pointer shows the text was not rendered again; another colour needs its own surface.
  EXPECT_EQ(text_.Render("A", green, format_), first);
  EXPECT_NE(text_.Render("A", SDL_Color{255, 255, 255, 255}, format_), first);
  ASSERT_TRUE(text_.SetSize(16));
  SDL_Surface* small = text_.Render("A", green, format_);
  ASSERT_NE(small, nullptr);
  EXPECT_LT(small->h, large_height);
}

TEST_F(TextRendererTest, DrawsInvalidBytesAsAReplacementGlyph) {
  // 0x83 opens a two-byte character whose second byte is absent.
  SDL_Surface* text = text_.Render("\x83", SDL_Color{255, 255, 255, 255}, format_);
  ASSERT_NE(text, nullptr) << TTF_GetError();
  EXPECT_GT(text->w, 0);
}

}  // namespace
