// A light platform for long runs of the real frame loop: it keeps no history, only what the
// current frame drew, and hands the frame loop's calls to the soak driver.
#pragma once

#include <cstdint>

// What one presented frame showed, read off the texts drawn into it.
struct FrameView {
  int texts = 0;
  bool title = false;  // all three title lines, in order, at their places
  bool letter = false;
  char letter_char = 0;
  int letter_x = 0;
  int letter_y = 0;
  bool game_over = false;
  int score = 0;
  bool stray_text = false;  // a text, place or colour the game never draws
};

// Implemented by the soak driver.
// The window closes when this returns true, as if the player closed it during that call.
bool CloseWindowNow();
void FillKeySnapshot(std::uint8_t keys[256]);
void CheckPresentedFrame(const FrameView& frame);
// What time() returns: the seed of the game about to start.
std::int64_t SeedForNextGame();
