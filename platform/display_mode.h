// The desktop modes the 640x480 window cannot be shown in.
#pragma once

// True when a change of the desktop from `old_bits` to `bits` per pixel at `width` x `height`
// ends the game, as if the player closed the window.
constexpr bool DisplayModeEndsGame(int old_bits, int bits, int width, int height) {
  return bits == 24 || (bits == 8 && old_bits != 8) || width < 640 || height < 480;
}
