/*
 * Compares, copies and fills rectangles of pixels a row at a time, stepping by the pitch so that
 * row padding stays out of it. Clearing builds on the fill and hands the cleared areas on as
 * changes to present.
 */
#include "pixel_rows.h"

#include <cstring>

namespace {

// `pixel` as the surface keeps it: a 24-bit one low byte first, as on every machine the game runs on.
void PutPixel(std::uint8_t* at, int bytes_per_pixel, std::uint32_t pixel) {
  switch (bytes_per_pixel) {
    case 4:
      std::memcpy(at, &pixel, 4);
      break;
    case 2: {
      const auto value = static_cast<std::uint16_t>(pixel);
      std::memcpy(at, &value, 2);
      break;
    }
    case 1:
      *at = static_cast<std::uint8_t>(pixel);
      break;
    default:
      // Byte by byte, since a four-byte copy would spill into the next pixel: 0x112233 is stored
      // as 33 22 11.
      for (int i = 0; i < bytes_per_pixel; ++i) at[i] = static_cast<std::uint8_t>(pixel >> (8 * i));
      break;
  }
}

}  // namespace

bool CopyAreaIfChanged(const PixelRows& from, const PixelRows& to, const Area& area) {
  const std::size_t row_bytes = static_cast<std::size_t>(area.w) * static_cast<std::size_t>(from.bytes_per_pixel);
  const int end = area.y + area.h;
  int y = area.y;
  while (y < end && std::memcmp(from.At(area.x, y), to.At(area.x, y), row_bytes) == 0) ++y;
  // With rows 10 to 19 and the first difference in row 13, rows 13 to 19 are copied, equal ones
  // among them too.
  if (y == end) return false;
  // The rows above are the same already.
  for (; y < end; ++y) std::memcpy(to.At(area.x, y), from.At(area.x, y), row_bytes);
  return true;
}

void FillArea(const PixelRows& rows, const Area& area, std::uint32_t pixel) {
  // A negative width would become a huge size in the row copy below.
  if (area.w <= 0 || area.h <= 0) return;
  std::uint8_t* first = rows.At(area.x, area.y);
  for (int x = 0; x < area.w; ++x)
    PutPixel(first + static_cast<std::ptrdiff_t>(x) * rows.bytes_per_pixel, rows.bytes_per_pixel, pixel);
  const std::size_t row_bytes = static_cast<std::size_t>(area.w) * static_cast<std::size_t>(rows.bytes_per_pixel);
  for (int y = area.y + 1; y < area.y + area.h; ++y) std::memcpy(rows.At(area.x, y), first, row_bytes);
}

void ClearDrawnAreas(const PixelRows& back, int width, int height, std::uint32_t black, AreaList& drawn_since_clear,
                     AreaList& changed_since_present) {
  if (drawn_since_clear.whole()) {
    FillArea(back, Area{0, 0, width, height}, black);
  } else {
    // Clipped first, because FillArea checks no bounds.
    for (const Area& area : drawn_since_clear) FillArea(back, ClipArea(area, width, height), black);
  }
  // Must precede the Clear, which would lose the areas the window still has to be updated in.
  changed_since_present.AddAll(drawn_since_clear);
  drawn_since_clear.Clear();
}
