/*
 * Checks the copy, fill and clear operations on rows of pixels, byte by byte, over small padded
 * surfaces. TwoSurfaces builds a source and a target with equal contents; a test then alters one
 * of them, runs an operation on an area and compares the whole buffer, padding included. Inside
 * tells which bytes the operation was allowed to write. The clearing test also follows the two
 * area lists: what was drawn is emptied into what has changed.
 */
#include "pixel_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kWidth = 8;
constexpr int kHeight = 6;
// Rows with room past their pixels, which no operation may touch.
constexpr int kPadBytes = 5;
// The tests also use this value to recognize padding when they alter the target.
constexpr std::uint8_t kPad = 0xA5;

// Two surfaces of one format that hold the same picture.
struct TwoSurfaces {
  // The initializers depend on the order of the members: pitch sizes the vectors, and the vectors'
  // storage must exist before the views point into it.
  explicit TwoSurfaces(int bytes_per_pixel)
      : pitch(kWidth * bytes_per_pixel + kPadBytes),
        from_bytes(static_cast<std::size_t>(pitch) * kHeight),
        to_bytes(from_bytes.size()),
        from{from_bytes.data(), pitch, bytes_per_pixel},
        to{to_bytes.data(), pitch, bytes_per_pixel} {
    for (std::size_t i = 0; i < from_bytes.size(); ++i) {
      // At 4 bytes per pixel the pitch is 8 * 4 + 5 = 37, so bytes 32 to 36 of each row are
      // padding.
      const bool pad = static_cast<int>(i % static_cast<std::size_t>(pitch)) >= kWidth * bytes_per_pixel;
      // Neighbouring bytes differ by 7 and the pattern repeats only after 256 bytes, so a copy
      // from a wrong offset shows.
      from_bytes[i] = pad ? kPad : static_cast<std::uint8_t>(i * 7 + 1);
      to_bytes[i] = pad ? kPad : static_cast<std::uint8_t>(i * 7 + 1);
    }
  }

  // Padding bytes give a column of kWidth or more, so they lie outside an area that ends within
  // the surface: at 4 bytes per pixel, byte 32 of a row gives x = 8.
  bool Inside(const Area& area, std::size_t byte) const {
    const int y = static_cast<int>(byte / static_cast<std::size_t>(pitch));
    const int x = static_cast<int>(byte % static_cast<std::size_t>(pitch)) / from.bytes_per_pixel;
    return x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h;
  }

  int pitch;
  std::vector<std::uint8_t> from_bytes;
  std::vector<std::uint8_t> to_bytes;
  // These views point into the vectors above. Resizing a vector, or copying the struct, would
  // leave them on the wrong storage.
  PixelRows from;
  PixelRows to;
};

const Area kAreas[] = {
    {0, 0, kWidth, kHeight},  // the whole surface
    {2, 1, 3, 4},
    {0, 0, 1, 1},
    {kWidth - 1, kHeight - 1, 1, 1},
    {kWidth - 3, 0, 3, kHeight},  // along the right edge, beside the padding
    {0, kHeight - 2, kWidth, 2},
};

TEST(PixelRows, AnUnchangedAreaReportsNoChangeAndCopiesNothing) {
  for (const int bytes_per_pixel : {4, 2}) {
    for (const Area& area : kAreas) {
      TwoSurfaces surfaces(bytes_per_pixel);
      // Outside the area `to` differs, which must stay so.
      for (std::size_t i = 0; i < surfaces.to_bytes.size(); ++i) {
        // With the surroundings different, a comparison that strays past the area would report a
        // change. Skipping kPad leaves the padding as it was.
        if (!surfaces.Inside(area, i) && surfaces.to_bytes[i] != kPad) surfaces.to_bytes[i] ^= 0xFF;
      }
      const std::vector<std::uint8_t> before = surfaces.to_bytes;
      EXPECT_FALSE(CopyAreaIfChanged(surfaces.from, surfaces.to, area))
          << bytes_per_pixel << " bytes, area at " << area.x << "," << area.y;
      EXPECT_EQ(surfaces.to_bytes, before);
    }
  }
}

// Every pixel of every area in turn, each byte of it: the first and last rows and columns too.
TEST(PixelRows, AOneByteChangeAnywhereInTheAreaCopiesTheAreaAndNothingElse) {
  for (const int bytes_per_pixel : {4, 2}) {
    for (const Area& area : kAreas) {
      for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) {
          for (int byte = 0; byte < bytes_per_pixel; ++byte) {
            TwoSurfaces surfaces(bytes_per_pixel);
            for (std::size_t i = 0; i < surfaces.to_bytes.size(); ++i) {
              if (!surfaces.Inside(area, i) && surfaces.to_bytes[i] != kPad) surfaces.to_bytes[i] ^= 0xFF;
            }
            // One flipped bit is the smallest difference there is. Since each byte of the pixel
            // takes its turn, the comparison may leave none out, not even the fourth of a 4-byte
            // pixel.
            surfaces.from.At(x, y)[byte] ^= 0x01;
            // Taken after the surroundings were altered and before the copy, so it holds what must
            // remain outside the area.
            const std::vector<std::uint8_t> outside = surfaces.to_bytes;
            ASSERT_TRUE(CopyAreaIfChanged(surfaces.from, surfaces.to, area))
                << bytes_per_pixel << " bytes, pixel " << x << "," << y << " byte " << byte;
            for (std::size_t i = 0; i < surfaces.to_bytes.size(); ++i) {
              ASSERT_EQ(surfaces.to_bytes[i], surfaces.Inside(area, i) ? surfaces.from_bytes[i] : outside[i])
                  << bytes_per_pixel << " bytes, pixel " << x << "," << y << ", byte " << i << " of the surface";
            }
          }
        }
      }
    }
  }
}

// The stored bytes are listed lowest first: 0x1234 becomes 34 12. The 3-byte format covers a pixel
// size that is not a power of two.
TEST(PixelRows, FillWritesThePixelInTheAreaOnly) {
  const struct {
    int bytes_per_pixel;
    std::uint32_t pixel;
    std::vector<std::uint8_t> stored;
  } formats[] = {
      {4, 0xFF000000U, {0x00, 0x00, 0x00, 0xFF}},
      {4, 0, {0, 0, 0, 0}},
      {2, 0x1234U, {0x34, 0x12}},
      {3, 0x00ABCDEFU, {0xEF, 0xCD, 0xAB}},
  };
  for (const auto& format : formats) {
    for (const Area& area : kAreas) {
      TwoSurfaces surfaces(format.bytes_per_pixel);
      const std::vector<std::uint8_t> before = surfaces.to_bytes;
      FillArea(surfaces.to, area, format.pixel);
      for (std::size_t i = 0; i < surfaces.to_bytes.size(); ++i) {
        // The index is taken within the row first, since padding shifts where pixels begin. At 3
        // bytes per pixel the pitch is 29, so byte 31 is byte 2 of its row and must be 0xAB; 31 %
        // 3 alone would pick byte 1.
        const std::uint8_t expected =
            surfaces.Inside(area, i)
                ? format.stored[i % static_cast<std::size_t>(surfaces.pitch) % format.stored.size()]
                : before[i];
        ASSERT_EQ(surfaces.to_bytes[i], expected)
            << format.bytes_per_pixel << " bytes, area at " << area.x << "," << area.y << ", byte " << i;
      }
    }
  }
}

TEST(PixelRows, ClearFillsWhatWasDrawnAndMarksItChanged) {
  TwoSurfaces surfaces(4);
  const std::vector<std::uint8_t> before = surfaces.to_bytes;
  AreaList drawn;
  // The second reaches past the surface, as a text drawn at its edge may.
  drawn.Add(Area{1, 1, 2, 2});
  drawn.Add(Area{kWidth - 2, kHeight - 1, 5, 5});
  AreaList changed;
  changed.Add(Area{0, 0, 1, 1});
  ClearDrawnAreas(surfaces.to, kWidth, kHeight, 0, drawn, changed);
  // The second area is cut at the edges: from column 6 and row 5 of an 8 by 6 surface, only 2 by 1
  // pixels remain.
  const Area cleared[] = {{1, 1, 2, 2}, {kWidth - 2, kHeight - 1, 2, 1}};
  for (std::size_t i = 0; i < surfaces.to_bytes.size(); ++i) {
    const bool inside = surfaces.Inside(cleared[0], i) || surfaces.Inside(cleared[1], i);
    ASSERT_EQ(surfaces.to_bytes[i], inside ? 0 : before[i]) << "byte " << i;
  }
  EXPECT_EQ(drawn.count(), 0);
  EXPECT_FALSE(drawn.whole());
  // The area already listed stays, and the two cleared ones join it.
  EXPECT_EQ(changed.count(), 3);

  // Past the list's capacity, the whole surface.
  drawn.MarkWhole();
  // Emptied first, so that the whole mark checked below can only come from the clearing.
  changed.Clear();
  ClearDrawnAreas(surfaces.to, kWidth, kHeight, 0xFF000000U, drawn, changed);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) ASSERT_EQ(surfaces.to.At(x, y)[3], 0xFF) << x << "," << y;
  }
  // The last byte of the buffer is padding, which even a fill of the whole surface must leave.
  EXPECT_EQ(surfaces.to_bytes.back(), kPad);
  EXPECT_TRUE(changed.whole());
  EXPECT_FALSE(drawn.whole());
}

}  // namespace
