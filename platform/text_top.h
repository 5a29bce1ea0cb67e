// Where a text's character cells start, for text placed by the top of a box as high as the
// font size.
#pragma once

// Taller cells stand out equally above and below the box; half an odd difference rounds toward
// zero.
constexpr int TextCellTop(int box_top, int cell_height, int font_size) {
  return box_top - (cell_height - font_size) / 2;
}
