// The shared layer's small rules, case by case.
#include "layer_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayMode, ClosesTheWindowOnlyInModesItCannotBeShownIn) {
  const struct {
    int old_bits;
    int bits;
    int width;
    int height;
    bool ends;
  } cases[] = {
      {32, 32, 1024, 768, false},  // a change of size only
      {32, 16, 800, 600, false},   // to 16 bits
      {16, 32, 640, 480, false},   // exactly the drawing area
      {32, 24, 1024, 768, true},   // to 24 bits
      {24, 24, 1024, 768, true},   // staying at 24 bits
      {32, 8, 1024, 768, true},    // to 8 bits from another depth
      {16, 8, 1024, 768, true},    // from 16 bits
      {4, 8, 1024, 768, true},     // from below
      {8, 8, 1024, 768, false},    // staying at 8 bits
      {8, 32, 1024, 768, false},   // from 8 bits
      {32, 32, 639, 768, true},    // too narrow
      {32, 32, 1024, 479, true},   // too low
      {32, 32, 639, 479, true},    // both
      {32, 32, 600, 400, true},    // a screen shrunk below the drawing area
      {8, 8, 640, 479, true},      // too low at 8 bits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DisplayModeEndsGame(c.old_bits, c.bits, c.width, c.height), c.ends)
        << c.old_bits << " -> " << c.bits << " bits at " << c.width << "x" << c.height;
  }
}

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

}  // namespace
