#include <gtest/gtest.h>

#include "layer_rules.h"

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
      {8, 8, 640, 479, true},      // too low at 8 bits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DisplayModeEndsGame(c.old_bits, c.bits, c.width, c.height), c.ends)
        << c.old_bits << " -> " << c.bits << " bits at " << c.width << "x" << c.height;
  }
}

}  // namespace
