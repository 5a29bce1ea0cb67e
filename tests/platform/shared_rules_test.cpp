// The shared layer's small rules.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "layer_rules.h"
#include "text_format.h"

namespace {

// The expected top is 100 - (cell - font) / 2, with the division truncating toward zero: 21 on 16
// gives 5 / 2 = 2, so 98, and 13 on 16 gives -3 / 2 = -1, so 101. A right shift would round down
// and put the 15-pixel cell at 101.
TEST(TextCellTop, TallerCellsStandOutEquallyAboveAndBelow) {
  const struct {
    int cell_height;
    int font_size;
    int top;
  } cases[] = {
      {16, 16, 100}, {18, 16, 99},  {19, 16, 99},  // an odd difference: the extra pixel below
      {21, 16, 98},  {15, 16, 100},                // a shorter cell: half of -1 rounds to 0
      {13, 16, 101},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextCellTop(100, c.cell_height, c.font_size), c.top) << c.cell_height << " on " << c.font_size;
  }
}

TEST(ColorComponent, ClampsToTheByte) {
  const int cases[][2] = {{-1000, 0}, {-1, 0}, {0, 0}, {128, 128}, {255, 255}, {256, 255}, {100000, 255}};
  for (const auto& c : cases) EXPECT_EQ(ClampColorComponent(c[0]), c[1]) << c[0];
}

// FormatDrawnText takes a va_list, which needs a variadic caller to build it.
bool Format(DrawnText& text, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const bool formatted = FormatDrawnText(text, format, arguments);
  va_end(arguments);
  return formatted;
}

TEST(DrawnText, EndsAtTheFirstNulAndAtTheBuffer) {
  DrawnText text;
  ASSERT_TRUE(Format(text, "%c%d", 'A', 42));
  EXPECT_EQ(std::string(text.bytes, text.length), "A42");
  // A %c of 0 ends the text, whatever follows.
  ASSERT_TRUE(Format(text, "A%cB", 0));
  EXPECT_EQ(text.length, 1U);
  ASSERT_TRUE(Format(text, "%s", ""));
  EXPECT_EQ(text.length, 0U);
  const std::string long_text(5000, 'x');
  ASSERT_TRUE(Format(text, "%s", long_text.c_str()));
  // Of the 5000 characters 2047 stay, which leaves index 2047 for the NUL; cutting the text still
  // counts as success.
  EXPECT_EQ(text.length, 2047U);
  EXPECT_EQ(text.bytes[2047], '\0');
}

}  // namespace
