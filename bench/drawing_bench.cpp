// One frame of the game on the real SDL layer, in a real window: the game's work and drawing
// without the presentation, and the whole frame with it (whose wall time is the frame period,
// so its CPU column is the figure to read). Needs an X display with a window manager.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "allocation_counter.h"
#include "game.h"
#include "platform.h"

namespace {

constexpr int kLastLetterY = 400;

GameVariables StartedGame(GameState state) {
  GameVariables game;
  std::memcpy(game.Alphabet, kAlphabetText, sizeof game.Alphabet);
  game.GameState = state;
  game.LetterIndex = 0;
  game.LetterX = 100;
  game.LetterY = -50;
  game.FallSpeed = 3;
  game.HitsAtSpeed = 0;
  game.Score = 0;
  return game;
}

// The frame loop's pass; the letter starts again near the bottom instead of ending the game.
void RunPass(GameVariables& game, std::uint8_t keys[256], bool present) {
  HandleWindowMessages();
  ClearDrawSurface();
  GetKeySnapshot(keys);
  UpdateKeyCounters(keys);
  DecodeTypedLetter();
  RunGameStep(game);
  if (game.LetterY > kLastLetterY) {
    game.LetterY = -50;
    game.LetterX = (game.LetterX + 37) % 600;
    game.LetterIndex = (game.LetterIndex + 1) % kLetterCount;
  }
  if (present) PresentFrame();
}

void RunFrames(benchmark::State& state, GameState screen, bool present) {
  GameVariables game = StartedGame(screen);
  std::uint8_t keys[256] = {};
  // A fall of every letter first, so every text the loop draws has been rendered once before it
  // is timed (the first drawing of a text renders it, with the font library's allocations).
  for (int pass = 0; pass < 200; ++pass) RunPass(game, keys, true);
  for (int pass = 0; pass < kLetterCount * kLastLetterY; ++pass) RunPass(game, keys, false);
  const std::uint64_t allocations_before = AllocationCount();
  const std::uint64_t x_allocations_before = XLibraryAllocationCount();
  for (auto _ : state) RunPass(game, keys, present);  // NOLINT(clang-analyzer-deadcode.DeadStores)
  const std::uint64_t x_allocations = XLibraryAllocationCount() - x_allocations_before;
  // The game's and the layer's own, apart from what libX11 and libxcb keep events and replies in.
  state.counters["allocs_per_frame"] = benchmark::Counter(
      static_cast<double>(AllocationCount() - allocations_before - x_allocations), benchmark::Counter::kAvgIterations);
  state.counters["x_lib_allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(x_allocations), benchmark::Counter::kAvgIterations);
}

void BM_DrawTitle(benchmark::State& state) { RunFrames(state, GameState::Title, false); }
void BM_DrawPlay(benchmark::State& state) { RunFrames(state, GameState::Falling, false); }
void BM_PresentedFrameTitle(benchmark::State& state) { RunFrames(state, GameState::Title, true); }
void BM_PresentedFramePlay(benchmark::State& state) { RunFrames(state, GameState::Falling, true); }

}  // namespace

BENCHMARK(BM_DrawTitle);
BENCHMARK(BM_DrawPlay);
BENCHMARK(BM_PresentedFrameTitle)->MinTime(2.0);
BENCHMARK(BM_PresentedFramePlay)->MinTime(2.0);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ChangeWindowMode(true);
  if (StartPlatform() != 0) {
    std::fprintf(stderr, "drawing_bench: %s\n", LastStartFailureReason());
    return 1;
  }
  SetDrawTarget(kBackSurface);
  SetDefaultFontSize(32);
  PresentFrame();
  FindXLibraries();
  benchmark::RunSpecifiedBenchmarks();
  ShutdownPlatform();
  benchmark::Shutdown();
  return 0;
}
