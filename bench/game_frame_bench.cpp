// One frame of the game's own work (loop pass, key tracker, game step, drawing calls) on a
// platform that does nothing, with the heap allocations made per frame.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "allocation_counter.h"
#include "game.h"
#include "light_platform.h"

namespace {

void RunFrames(benchmark::State& state, LightPlayer player) {
  const std::uint64_t allocations_before = AllocationCount();
  BeginLightPlatformRun(state, player);
  // A game that ends before the iterations do is followed by the next one.
  while (!LightPlatformRunFinished()) GameMain();
  const std::uint64_t allocations = AllocationCount() - allocations_before;
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_GameFrameTitle(benchmark::State& state) { RunFrames(state, LightPlayer::kIdle); }
void BM_GameFramePlay(benchmark::State& state) { RunFrames(state, LightPlayer::kTyping); }

}  // namespace

BENCHMARK(BM_GameFrameTitle);
BENCHMARK(BM_GameFramePlay);
BENCHMARK_MAIN();
