/*
 * Implements the platform calls, plus time, srand and rand, on top of one global record: a test
 * sets the fields of fake, runs the game and compares what was logged. The logged platform calls
 * go through Record, which also decides whether the window is still open; PresentFrame and
 * HandleWindowMessages pass that answer on as 0 or -1. Drawn texts gather in fake.drawn until a
 * presentation moves them into fake.frames. ResetFakeProgram has to run before each test, because
 * the record and the game's key state are globals.
 */
#include "fake_platform.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "game.h"

FakePlatform fake;

namespace {

bool window_open = false;

// Logs the call and tells whether the window has been closed by now.
bool Record(std::string call) {
  // The size before the push is this call's own 0-based index, so with close_at_call 14 the call
  // at index 14 already sees a closed window. The clock and random calls bypass Record, yet take
  // up an index too.
  if (fake.calls.size() >= fake.close_at_call || fake.calls.size() >= fake.max_calls) {
    window_open = false;
  }
  fake.calls.push_back(std::move(call));
  return window_open;
}

}  // namespace

KeyScript& KeyScript::Up(int frames) {
  snapshots.insert(snapshots.end(), frames, KeySnapshot{});
  return *this;
}

KeyScript& KeyScript::Down(std::initializer_list<int> codes, int frames) {
  KeySnapshot snapshot{};
  // The index is unchecked, so codes must lie in 0 to 255.
  for (int code : codes) snapshot[code] = 1;
  snapshots.insert(snapshots.end(), frames, snapshot);
  return *this;
}

void ResetFakeProgram() {
  fake = FakePlatform{};
  // This flag lies outside FakePlatform, so a fresh fake alone would leave it as the last test
  // did.
  window_open = false;
  std::fill(std::begin(KeyPressCount), std::end(KeyPressCount), 0);
  TypedLetter = kNoLetter;
}

// The C library's clock and random numbers, scripted so that every draw can be checked.
namespace {
time_t FakeTime(time_t* out) noexcept {
  const auto now = static_cast<time_t>(fake.time_now);
  if (out != nullptr) *out = now;
  fake.calls.emplace_back("time");
  return now;
}
}  // namespace

extern "C" {
#if defined(_WIN32)
// MinGW's time() is an inline call of the C library's _time64 through its import pointer.
time_t (*__imp__time64)(time_t*) = FakeTime;
#else
time_t time(time_t* out) noexcept { return FakeTime(out); }
#endif
void srand(unsigned seed) noexcept { fake.calls.push_back("srand(" + std::to_string(seed) + ")"); }
int rand() noexcept {
  fake.calls.emplace_back("rand");
  // Goes on counting past the end of the script, so rand_calls is the full number of draws.
  const std::size_t n = fake.rand_calls++;
  return n < fake.rand_values.size() ? fake.rand_values[n] : 0;
}
}

int ChangeWindowMode(bool windowed) {
  Record("ChangeWindowMode(" + std::to_string(windowed) + ")");
  return 0;
}

int StartPlatform() {
  Record("StartPlatform");
  // Set after Record, so a close that is already due takes effect at the next recorded call.
  window_open = fake.start_failure == StartFailure::kNone;
  return window_open ? 0 : -1;
}

StartFailure LastStartFailure() { return fake.start_failure; }

const char* LastStartFailureReason() {
  switch (fake.start_failure) {
    case StartFailure::kNone:
      return "";
    case StartFailure::kAlreadyRunning:
      return "already running";
    case StartFailure::kNoDisplay:
      return "no display";
    case StartFailure::kNoFont:
      return "no font";
    case StartFailure::kOther:
      return "other";
  }
  return "";
}

int SetDrawTarget(int surface) {
  Record("SetDrawTarget(" + std::to_string(surface) + ")");
  return 0;
}

int SetDefaultFontSize(int size) {
  Record("SetDefaultFontSize(" + std::to_string(size) + ")");
  return 0;
}

int PresentFrame() {
  // With the window closed the call is logged, but the frame stays out of fake.frames.
  if (!Record("PresentFrame")) return -1;
  fake.frames.push_back(std::move(fake.drawn));
  fake.drawn.clear();
  return 0;
}

int HandleWindowMessages() { return Record("HandleWindowMessages") ? 0 : -1; }

int ClearDrawSurface() {
  Record("ClearDrawSurface");
  fake.drawn.clear();
  return 0;
}

int GetKeySnapshot(std::uint8_t keys[256]) {
  Record("GetKeySnapshot");
  const std::size_t n = fake.snapshots_taken++;
  const KeySnapshot snapshot = n < fake.keys.snapshots.size() ? fake.keys.snapshots[n] : KeySnapshot{};
  std::copy(snapshot.begin(), snapshot.end(), keys);
  return 0;
}

int ShutdownPlatform() {
  Record("ShutdownPlatform");
  window_open = false;
  return 0;
}

ColorValue PackColor(int red, int green, int blue) { return FakeColor(red, green, blue); }

int DrawFormattedText(int x, int y, ColorValue color, const char* format, ...) {
  Record("DrawFormattedText");
  char text[2048];
  va_list args;
  va_start(args, format);
  // Cuts the text at 2047 characters plus the terminator.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  fake.drawn.push_back({x, y, color, text});
  return 0;
}

void SleepMilliseconds(int milliseconds) { Record("SleepMilliseconds(" + std::to_string(milliseconds) + ")"); }
