#include "glyph_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two glyphs of a made-up face, 3 rows high: "|" one pixel wide at column 0 with an advance of 2,
// and a double-byte one 9 pixels wide (two bytes a row) with an advance of 8.
constexpr std::uint8_t kBits[] = {
    0x80, 0x80, 0x80,                    // "|"
    0xFF, 0x80, 0x00, 0x80, 0x00, 0x80,  // 0x8140: the top row and a column at its right
};
constexpr Glyph kGlyphs[] = {{'|', 1, 3, 2, 0}, {0x8140, 9, 3, 8, 3}};
constexpr GlyphFace kFace{3, 3, kGlyphs, 2, kBits};

// The line's rows as text, '#' a glyph pixel.
std::vector<std::string> Rows(const GlyphLine& line) {
  std::vector<std::string> rows;
  for (int y = 0; y < line.height(); ++y) {
    std::string row;
    for (int x = 0; x < line.width(); ++x)
      row += (line.bits()[y * line.pitch() + x / 8] & (0x80 >> (x % 8))) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

struct LineCase {
  const char* name;
  std::string text;
  std::vector<std::string> rows;
  std::vector<std::uint16_t> missing;
};

class GlyphLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(GlyphLineTest, LaysGlyphsOutAtThePen) {
  static GlyphLine line;
  std::vector<std::uint16_t> missing;
  const LineCase& c = GetParam();
  const bool drawn =
      line.Compose(kFace, c.text.data(), c.text.size(), [&](std::uint16_t code) { missing.push_back(code); });
  EXPECT_EQ(drawn, !c.rows.empty());
  if (drawn) EXPECT_EQ(Rows(line), c.rows);
  EXPECT_EQ(missing, c.missing);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GlyphLineTest,
    testing::Values(LineCase{"One", "|", {"#", "#", "#"}, {}},
                    // As wide as the last glyph reaches, not as far as the pen went.
                    LineCase{"Two", "||", {"#.#", "#.#", "#.#"}, {}},
                    // The "|" after it at the pen, 8, over its last column.
                    LineCase{"DoubleByte", "\x81\x40|", {"#########", "........#", "........#"}, {}},
                    LineCase{"DoubleByteAfter", "|\x81\x40", {"#.#########", "#.........#", "#.........#"}, {}},
                    // A character the face lacks takes no room, and is told of.
                    LineCase{"Missing", "|x|", {"#.#", "#.#", "#.#"}, {'x'}},
                    LineCase{"MissingDoubleByte", "\x82\xA0|", {"#", "#", "#"}, {0x82A0}},
                    // A lead byte cut off at the end is a byte of its own.
                    LineCase{"CutOffLeadByte", "|\x81", {"#", "#", "#"}, {0x81}},
                    LineCase{"NothingDrawable", "xy", {}, {'x', 'y'}}, LineCase{"Empty", "", {}, {}}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(GlyphLine, KeepsToItsWidestLine) {
  static GlyphLine line;
  const std::string text(GlyphLine::kMaxWidth, '|');
  ASSERT_TRUE(line.Compose(kFace, text.data(), text.size(), [](std::uint16_t) {}));
  EXPECT_LE(line.width(), GlyphLine::kMaxWidth);
  EXPECT_GT(line.width(), GlyphLine::kMaxWidth - 2);
}

// The table the build rendered holds every character the game draws, at the sizes it draws.
TEST(GlyphTable, HoldsEveryCharacterTheGameDraws) {
  const std::uint16_t title[] = {0x815B, 0x82C5, 0x834A, 0x834C, 0x8358, 0x835E, 0x8367, 0x837C, 0x837E, 0x838B};
  ASSERT_EQ(kGlyphFaceCount, 2);
  for (int i = 0; i < kGlyphFaceCount; ++i) {
    const GlyphFace& face = kGlyphFaces[i];
    EXPECT_EQ(face.size, i == 0 ? 16 : 32);
    EXPECT_GE(face.cell_height, face.size);
    for (std::uint16_t code = 0x20; code < 0x7F; ++code) EXPECT_NE(FindGlyph(face, code), nullptr) << code;
    for (const std::uint16_t code : title) EXPECT_NE(FindGlyph(face, code), nullptr) << code;
    EXPECT_EQ(face.count, 95 + 10);
  }
}

}  // namespace
