// The platform the game runs on in its tests, the soak and the bench: no window, no system.
// It records every call and every text drawn per presented frame, replays scripted key
// snapshots, and closes the window or fails start-up on cue. Given hooks, it records nothing
// and hands the frame loop's calls to them instead, allocating nothing, for runs of millions
// of frames.
#pragma once

#include <array>
#include <cstdarg>
#include <cstddef>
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

struct StandinRecording {
  // What the stand-in is told to do.
  KeyScript keys;  // once it runs out, every key is up
  StartFailure start_failure = StartFailure::kNone;
  std::size_t close_at_call = SIZE_MAX;  // window closes just before this call (0-based)
  std::size_t max_calls = 1'000'000;     // guards a test from looping forever
  std::int64_t time_now = 0;             // what time() returns
  std::vector<int> rand_values;          // what rand() returns in turn (then 0)

  // What the stand-in saw.
  std::vector<std::string> calls;              // operations in order, with their arguments
  std::vector<std::vector<DrawnText>> frames;  // texts of each presented frame
  std::vector<DrawnText> drawn;                // texts drawn since the last clear or presentation
  std::size_t rand_calls = 0;
  std::size_t snapshots_taken = 0;
};

extern StandinRecording standin;

// Fresh recording and fresh key tracker, as at program start.
void ResetStandinProgram();

// What a long run is asked at each call of the frame loop, in place of a recording. Any may be
// null: that call is not told, or the window stays open through it.
struct StandinHooks {
  // The window closes when these return true, as if the player closed it during that call.
  bool (*closes_at_present)() = nullptr;
  bool (*closes_at_messages)() = nullptr;
  // The keys down in this pass; `keys` comes all up.
  void (*read_keys)(std::uint8_t keys[256]) = nullptr;
  // A start-up succeeded: a fresh window, nothing drawn yet.
  void (*started)() = nullptr;
  // The game cleared the back surface.
  void (*cleared)() = nullptr;
  // The game drew `format` with `arguments`; formatting them is left to the hook.
  void (*drawn)(int x, int y, ColorValue color, const char* format, va_list arguments) = nullptr;
  // What was drawn since the last clear is shown.
  void (*presented)() = nullptr;
  // What time() returns (else 0): the seed of the game about to start.
  std::int64_t (*time)() = nullptr;
};

// From now on the platform hands its calls to `hooks` and records nothing; nullptr records
// again. rand() then runs on a generator of its own that srand() seeds.
void UseStandinHooks(const StandinHooks* hooks);

// The colour the stand-in packs for (red, green, blue).
constexpr ColorValue StandinColor(int red, int green, int blue) {
  return static_cast<ColorValue>(red << 16 | green << 8 | blue);
}
