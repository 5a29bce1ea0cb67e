/*
 * Runs the platform calls with no real window, drawing or waiting. Each text drawn is sorted into
 * one shared FrameView, which PresentFrame passes to CheckPresentedFrame and then empties for the
 * next frame. Window closing, key states and the time come from CloseWindowNow, FillKeySnapshot
 * and SeedForNextGame. StartPlatform has to run first, since until then presenting and message
 * handling return -1.
 */
#include "soak_platform.h"

#include <cstdarg>
#include <cstring>
#include <ctime>

#include "platform.h"
#include "screen_texts.h"

namespace {

bool window_open = false;
FrameView drawn;
// Must be reset together with `drawn`, as its text count is compared with this one.
int title_lines = 0;  // title lines drawn so far this frame, each in its place and order

constexpr const char* kLetterFormat = "%c";
constexpr const char* kGameOverFormat = "GAME OVER   score:%d";

bool IsTitleLine(int line, int x, int y, ColorValue color, const char* format) {
  const DrawnText& expected = kTitleTexts[line];
  return x == expected.x && y == expected.y && color == expected.color && expected.text == format;
}

// Reads the text off its format and arguments; formatting every text would cost more than the
// whole game step.
void Read(int x, int y, ColorValue color, const char* format, va_list arguments) {
  const int index = drawn.texts++;
  // One wrong text among the first three leaves title_lines behind index for good: if text 1
  // fails, text 2 meets title_lines 1, so title stays false.
  if (index == title_lines && index < 3 && IsTitleLine(index, x, y, color, format)) {
    drawn.title = ++title_lines == 3;
    return;
  }
  if (std::strcmp(format, kLetterFormat) == 0 && color == kGreen && !drawn.letter && !drawn.game_over) {
    drawn.letter = true;
    // A char passed through `...` arrives as an int.
    drawn.letter_char = static_cast<char>(va_arg(arguments, int));
    drawn.letter_x = x;
    drawn.letter_y = y;
    return;
  }
  if (std::strcmp(format, kGameOverFormat) == 0 && x == 150 && y == 200 && color == kWhite && drawn.letter) {
    drawn.game_over = true;
    drawn.score = va_arg(arguments, int);
    return;
  }
  drawn.stray_text = true;
}

}  // namespace

// Takes the place of the C library's clock, so the caller's time is whatever SeedForNextGame
// gives.
extern "C" time_t time(time_t* out) noexcept {
  const auto now = static_cast<time_t>(SeedForNextGame());
  if (out != nullptr) *out = now;
  return now;
}

int ChangeWindowMode(bool) { return 0; }

int StartPlatform() {
  window_open = true;
  ClearDrawSurface();  // a fresh back surface, whatever the last game left drawn
  return 0;
}

StartFailure LastStartFailure() { return StartFailure::kNone; }
const char* LastStartFailureReason() { return ""; }
int SetDrawTarget(int) { return 0; }
int SetDefaultFontSize(int) { return 0; }

int PresentFrame() {
  // Once closed, CloseWindowNow is not asked again until StartPlatform reopens the window. The
  // frame on which it closes goes unchecked.
  if (window_open && CloseWindowNow()) window_open = false;
  if (!window_open) return -1;
  CheckPresentedFrame(drawn);
  ClearDrawSurface();
  return 0;
}

int HandleWindowMessages() {
  if (window_open && CloseWindowNow()) window_open = false;
  return window_open ? 0 : -1;
}

int ClearDrawSurface() {
  drawn = FrameView{};
  title_lines = 0;
  return 0;
}

int GetKeySnapshot(std::uint8_t keys[256]) {
  FillKeySnapshot(keys);
  return 0;
}

int ShutdownPlatform() {
  window_open = false;
  return 0;
}

ColorValue PackColor(int red, int green, int blue) { return FakeColor(red, green, blue); }

int DrawFormattedText(int x, int y, ColorValue color, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Read(x, y, color, format, arguments);
  va_end(arguments);
  return 0;
}

void SleepMilliseconds(int) {}
