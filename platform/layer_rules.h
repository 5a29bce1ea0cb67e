// The shared layer's small rules, apart so that their tables can test them.
#pragma once

#include <cstdint>

// True when a change of the desktop from `old_bits` to `bits` per pixel at `width` x `height`
// ends the game, as if the player closed the window.
constexpr bool DisplayModeEndsGame(int old_bits, int bits, int width, int height) {
  return bits == 24 || (bits == 8 && old_bits != 8) || width < 640 || height < 480;
}

// Where a text's character cells start, for text placed by the top of a box as high as the font
// size: taller cells stand out equally above and below the box; half an odd difference rounds
// toward zero.
constexpr int TextCellTop(int box_top, int cell_height, int font_size) {
  return box_top - (cell_height - font_size) / 2;
}

// A colour component the game passes, as the 0..255 the back surface holds.
constexpr std::uint8_t ClampColorComponent(int value) {
  return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// Assumed where the system reports no refresh rate.
constexpr std::int64_t kFallbackPeriodNs = 16'666'667;
