// A recording stand-in for the platform: replays scripted key snapshots, records every call
// and every text drawn per presented frame, and closes the window or fails start-up on cue.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform.h"

using KeySnapshot = std::array<std::uint8_t, 256>;

struct DrawnText {
  int x;
  int y;
  ColorValue color;
  std::string text;
  bool operator==(const DrawnText&) const = default;
};

// Per-snapshot key states, built frame by frame.
struct KeyScript {
  std::vector<KeySnapshot> snapshots;
  KeyScript& Up(int frames = 1);
  KeyScript& Down(std::initializer_list<int> codes, int frames = 1);
};

struct FakePlatform {
  // What the fake is told to do.
  KeyScript keys;  // once it runs out, every key is up
  StartFailure start_failure = StartFailure::kNone;
  std::size_t close_at_call = SIZE_MAX;  // window closes just before this call (0-based)
  std::size_t max_calls = 1'000'000;     // guards a test from looping forever
  std::int64_t time_now = 0;             // what time() returns
  std::vector<int> rand_values;          // what rand() returns in turn (then 0)

  // What the fake saw.
  std::vector<std::string> calls;              // operations in order, with their arguments
  std::vector<std::vector<DrawnText>> frames;  // texts of each presented frame
  std::vector<DrawnText> drawn;                // texts drawn since the last clear or presentation
  std::size_t rand_calls = 0;
  std::size_t snapshots_taken = 0;
};

extern FakePlatform fake;

// Fresh fake and fresh key tracker, as at program start.
void ResetFakeProgram();

// The colour the fake packs for (red, green, blue).
constexpr ColorValue FakeColor(int red, int green, int blue) {
  return static_cast<ColorValue>(red << 16 | green << 8 | blue);
}
