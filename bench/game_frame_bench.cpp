// One frame of the game's own work (loop pass, key tracker, game step, drawing calls) on the
// stand-in platform, which keeps no picture and records nothing, with the heap allocations made
// per frame. Each pass of the frame loop is one iteration of the benchmark.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "allocation_counter.h"
#include "game.h"
#include "standin_platform.h"

namespace {

enum class Player {
  kIdle,    // never touches a key: the title screen, frame after frame
  kTyping,  // presses Enter, then every eighth frame the key of the letter last drawn
};

constexpr int kFramesBetweenLetters = 8;

benchmark::State* current_state = nullptr;
Player current_player = Player::kIdle;
bool finished = false;
// Passes since the last start-up: every game starts with Enter.
std::int64_t frame = 0;
// The falling letter as last drawn, or kNoLetter.
Letter drawn_letter = kNoLetter;

bool IterationsDone() {
  if (!current_state->KeepRunning()) finished = true;
  return finished;
}

void Started() {
  frame = 0;
  drawn_letter = kNoLetter;
}

void ReadKeys(std::uint8_t keys[256]) {
  if (current_player == Player::kTyping) {
    if (frame == 0) keys[kEnterKeyCode] = 1;
    if (frame % kFramesBetweenLetters == 1 && drawn_letter != kNoLetter) keys[kLetterKeyCodes[drawn_letter]] = 1;
  }
  ++frame;
}

// Formats as the real layer does, so that work is part of the frame.
void Drawn(int, int, ColorValue, const char* format, va_list arguments) {
  char text[2048];
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  if (length == 1 && text[0] >= 'A' && text[0] <= 'Z') drawn_letter = text[0] - 'A';
  benchmark::DoNotOptimize(text);
}

void RunFrames(benchmark::State& state, Player player) {
  const std::uint64_t allocations_before = AllocationCount();
  current_state = &state;
  current_player = player;
  finished = false;
  StandinHooks hooks;
  hooks.closes_at_messages = IterationsDone;
  hooks.read_keys = ReadKeys;
  hooks.started = Started;
  hooks.drawn = Drawn;
  UseStandinHooks(&hooks);
  // A game that ends before the iterations do is followed by the next one.
  while (!finished) GameMain();
  UseStandinHooks(nullptr);
  const std::uint64_t allocations = AllocationCount() - allocations_before;
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_GameFrameTitle(benchmark::State& state) { RunFrames(state, Player::kIdle); }
void BM_GameFramePlay(benchmark::State& state) { RunFrames(state, Player::kTyping); }

}  // namespace

BENCHMARK(BM_GameFrameTitle);
BENCHMARK(BM_GameFramePlay);
BENCHMARK_MAIN();
