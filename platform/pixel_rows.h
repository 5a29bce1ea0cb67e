// The back buffer's row operations, over pixels in memory that both systems' surfaces share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "area_list.h"

// Pixels laid out in rows: the first row's first byte, the bytes from one row to the next and
// the bytes of one pixel. The SDL layer's surfaces take the window's format, 2 bytes a pixel on
// a 16-bit display; the Win32 layer's are 32-bit.
struct PixelRows {
  std::uint8_t* pixels = nullptr;
  std::ptrdiff_t pitch = 0;
  int bytes_per_pixel = 4;

  std::uint8_t* At(int x, int y) const {
    return pixels + static_cast<std::ptrdiff_t>(y) * pitch + static_cast<std::ptrdiff_t>(x) * bytes_per_pixel;
  }
};

// Copies `area` of `from` into `to` where a row of it differs there; false, copying nothing, when
// none does. `area` lies inside both, which have the same pixel format.
bool CopyAreaIfChanged(const PixelRows& from, const PixelRows& to, const Area& area);

// Fills `area`, which lies inside `rows`, with `pixel` in the rows' format.
void FillArea(const PixelRows& rows, const Area& area, std::uint32_t pixel);

// Fills with `black` what was drawn since the last clear of the `width` by `height` `back`
// (only that can be other than black); those areas may then differ from what the window shows.
void ClearDrawnAreas(const PixelRows& back, int width, int height, std::uint32_t black, AreaList& drawn_since_clear,
                     AreaList& changed_since_present);
