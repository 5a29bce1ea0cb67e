/*
 * Answers the game's platform calls with next to no work and plays the game itself, so a benchmark
 * times little but the game. Drawing and input form a loop: DrawFormattedText notes the letter the
 * game draws, and GetKeySnapshot presses its key on a later pass. HandleWindowMessages asks the
 * benchmark for each iteration and, when there are no more, returns the -1 that ends the frame
 * loop. BeginLightPlatformRun must come first, since the state pointer is null until then.
 */
#include "light_platform.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game.h"
#include "platform.h"

namespace {

constexpr int kFramesBetweenLetters = 8;

benchmark::State* current_state = nullptr;
LightPlayer current_player = LightPlayer::kIdle;
bool finished = false;
// Passes since the last start-up: every game starts with Enter.
std::int64_t frame = 0;
// The falling letter as last drawn, or kNoLetter.
Letter drawn_letter = kNoLetter;

}  // namespace

void BeginLightPlatformRun(benchmark::State& state, LightPlayer player) {
  current_state = &state;
  current_player = player;
  finished = false;
}

bool LightPlatformRunFinished() { return finished; }

int ChangeWindowMode(bool) { return 0; }

// Resets only what belongs to one game. `finished` is kept, so one benchmark run can span several
// games.
int StartPlatform() {
  frame = 0;
  drawn_letter = kNoLetter;
  return 0;
}

StartFailure LastStartFailure() { return StartFailure::kNone; }
const char* LastStartFailureReason() { return ""; }
int SetDrawTarget(int) { return 0; }
int SetDefaultFontSize(int) { return 0; }
int PresentFrame() { return finished ? -1 : 0; }

int HandleWindowMessages() {
  // Testing `finished` first keeps KeepRunning from being called again after it has returned
  // false.
  if (!finished && !current_state->KeepRunning()) finished = true;
  return finished ? -1 : 0;
}

int ClearDrawSurface() { return 0; }

int GetKeySnapshot(std::uint8_t keys[256]) {
  std::memset(keys, 0, 256);
  if (current_player == LightPlayer::kTyping) {
    if (frame == 0) keys[kEnterKeyCode] = 1;
    // Presses on passes 1, 9, 17 and so on, for one pass each, so the key is up in between and its
    // counter reaches 1 again.
    if (frame % kFramesBetweenLetters == 1 && drawn_letter != kNoLetter) keys[kLetterKeyCodes[drawn_letter]] = 1;
  }
  ++frame;
  return 0;
}

int ShutdownPlatform() { return 0; }

ColorValue PackColor(int red, int green, int blue) {
  return (static_cast<ColorValue>(red) << 16) | (static_cast<ColorValue>(green) << 8) | static_cast<ColorValue>(blue);
}

int DrawFormattedText(int, int, ColorValue, const char* format, ...) {
  // Formats as the real layer does, so that work is part of the frame.
  char text[2048];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  // Only a text of a single capital is the falling letter; titles and the score line are longer.
  if (length == 1 && text[0] >= 'A' && text[0] <= 'Z') drawn_letter = text[0] - 'A';
  benchmark::DoNotOptimize(text);
  return 0;
}

void SleepMilliseconds(int) {}
