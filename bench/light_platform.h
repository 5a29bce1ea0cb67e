// A platform for timing the game's own work: it keeps no picture, records nothing and
// allocates nothing. Each HandleWindowMessages call, that is each pass of the frame loop, is
// one iteration of the benchmark it is given.
#pragma once

#include <benchmark/benchmark.h>

enum class LightPlayer {
  kIdle,    // never touches a key: the title screen, frame after frame
  kTyping,  // presses Enter, then every eighth frame the key of the letter last drawn
};

// Makes the coming runs of GameMain() count their passes as iterations of `state`.
void BeginLightPlatformRun(benchmark::State& state, LightPlayer player);

// True once `state` has had all its iterations and the frame loop has been told to stop.
bool LightPlatformRunFinished();
