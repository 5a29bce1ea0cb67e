#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "backend.h"
#include "cp932.h"
#include "win32_backend.h"

namespace {

// The default font as the game's text was drawn before glyph images: TextOutW in white on a
// black 32-bit DIB section.
std::vector<bool> DrawnByTextOut(const std::string& text, int size, int width, int height) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
  HFONT font =
      CreateFontW(-size, 0, 0, 0, 600, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                  NONANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, L"\xFF2D\xFF33 \x30B4\x30B7\x30C3\x30AF");
  HGDIOBJ old_font = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  std::u16string wide(text.size(), u'\0');
  wide.resize(DecodeCp932(text.data(), text.size(), wide.data(), wide.size()));
  TextOutW(dc, 0, 0, reinterpret_cast<const wchar_t*>(wide.c_str()), static_cast<int>(wide.size()));
  GdiFlush();
  std::vector<bool> ink(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  for (std::size_t i = 0; i < ink.size(); ++i) ink[i] = pixels[i] != 0;
  SelectObject(dc, old_font);
  DeleteObject(font);
  SelectObject(dc, old_bitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return ink;
}

struct GlyphCase {
  const char* name;
  std::string text;
};

class GlyphImages : public testing::TestWithParam<GlyphCase> {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(OpenGlyphs(error)) << error;
  }
  static void TearDownTestSuite() { CloseGlyphs(); }
};

// Every pixel TextOutW inks, and only those, is set in the image, at both of the game's sizes:
// the image holds the same glyphs and advances, bits in the order backend.h gives.
TEST_P(GlyphImages, HoldWhatTextOutDraws) {
  for (const int size : {16, 32}) {
    int cell_height = 0;
    ASSERT_TRUE(SetGlyphSize(size, cell_height));
    GlyphImage image;
    ASSERT_TRUE(RenderGlyphs(GetParam().text.data(), GetParam().text.size(), image));
    ASSERT_EQ(image.height, cell_height);
    // Room past the image shows ink the image would cut off.
    const int width = image.width + 2 * size;
    const std::vector<bool> drawn = DrawnByTextOut(GetParam().text, size, width, image.height);
    int inked = 0;
    int differing = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool set = x < image.width && (image.bits[y * image.pitch + x / 8] & (0x80 >> (x % 8))) != 0;
        const bool ink =
            drawn[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
        inked += ink ? 1 : 0;
        differing += set != ink ? 1 : 0;
      }
    }
    EXPECT_GT(inked, 0) << "at " << size << " px";
    EXPECT_EQ(differing, 0) << "pixels of " << inked << " inked at " << size << " px";
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, GlyphImages,
                         testing::Values(GlyphCase{"latin", "porukami"}, GlyphCase{"one_letter", "W"},
                                         // "ポルカミ", "Enterキーでスタート"
                                         GlyphCase{"katakana", "\x83\x7C\x83\x8B\x83\x4A\x83\x7E"},
                                         GlyphCase{"mixed",
                                                   "Enter\x83\x4C\x81\x5B\x82\xC5\x83\x58\x83\x5E\x81\x5B\x83\x67"},
                                         // Wider than the drawing area, so wider than the first surface glyphs go on.
                                         GlyphCase{"long", std::string(90, 'M')}),
                         [](const testing::TestParamInfo<GlyphCase>& info) { return info.param.name; });

}  // namespace
