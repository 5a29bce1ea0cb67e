// A system under the shared layer for its tests: no display. It records the calls the layer
// makes, keeps Log.txt in memory, runs a clock of its own that only sleeps and waits move, and
// does what a test scripts when the layer pumps, waits for events or for the blank. Its glyphs
// are solid: every character is an 8-pixel-wide box filled with the text's colour, as high as
// a character cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backend.h"

constexpr int kGlyphWidth = 8;

struct StandinBackend {
  // What the system is and does; a test sets these before StartPlatform.
  InstanceLock lock = InstanceLock::kTaken;
  bool log_file = true;  // CreateLogFile succeeds
  StartFailure open_failure = StartFailure::kNone;
  bool glyphs = true;  // SetGlyphSize succeeds
  // The character cells are this much taller than the font size.
  int cell_extra = 0;
  // The desktop as OpenWindow tells it.
  int bits_per_pixel = 32;
  int screen_width = 1024;
  int screen_height = 768;
  std::int64_t refresh_period_ns = 16'666'667;
  const char* vblank_source = nullptr;
  // What PumpEvents and WaitForEvents do; WaitForEvents also moves the clock on by its timeout.
  std::function<void()> on_pump;
  std::function<void()> on_wait;
  // What WaitForVblank answers, given its deadline; it moves the clock to the answer's time,
  // or to the deadline where the answer has none.
  std::function<Vblank(std::int64_t deadline_ns)> vblank;

  // What the layer did.
  std::int64_t now_ns = 1'000'000'000;
  // Backend calls in order, some with their arguments, and "log closed" when Log.txt is.
  std::vector<std::string> calls;
  std::string log;
  bool window_open = false;
  std::vector<std::vector<Box>> shown;  // the boxes of each ShowBoxes call
  // What the window shows: the boxes of the back surface it was handed.
  std::vector<std::uint32_t> window = std::vector<std::uint32_t>(static_cast<std::size_t>(kAreaWidth) * kAreaHeight);
  int renders = 0;                            // RenderGlyphs calls
  std::vector<std::int64_t> sleeps;           // the deadlines SleepUntilNs was given
  std::vector<std::int64_t> blank_deadlines;  // the deadlines WaitForVblank was given
  std::uint8_t keys_down[256] = {};

  // Log.txt's lines.
  std::vector<std::string> LogLines() const;
  // How often `call` was made.
  int Count(const std::string& call) const;
};

extern StandinBackend backend;

// A fresh backend, and the layer's font at its size before any change, for a test's start-up.
void ResetBackend();
