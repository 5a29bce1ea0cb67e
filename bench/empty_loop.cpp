// The floor the game is measured against: a 640x480 window that is cleared and presented
// whole every frame on the same plain window surface and the same pacing as the game's layer,
// with nothing drawn. Runs for the given seconds, then prints its frame intervals.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "backend.h"
#include "vblank_pacer.h"

namespace {

constexpr int kFallbackRefreshHz = 60;

// Picks the nearest rank without interpolating: with 101 values, 0.99 gives index 99. The values
// must be ascending nanoseconds and at least one, since size() - 1 would wrap on an empty vector.
double IntervalAtFractionMs(const std::vector<std::int64_t>& sorted, double fraction) {
  const auto rank = static_cast<std::size_t>(std::lround(fraction * static_cast<double>(sorted.size() - 1)));
  return static_cast<double>(sorted[rank]) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // strtod gives 0 for text that is no number, so that too ends in the usage message.
  const double seconds = argc == 2 ? std::strtod(argv[1], nullptr) : 0;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: %s SECONDS\n", argv[0]);
    return 2;
  }
  const auto run_ns = static_cast<std::int64_t>(seconds * 1e9);

  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "empty_loop: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("empty loop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, SDL_WINDOW_SHOWN);
  if (window == nullptr) {
    std::fprintf(stderr, "empty_loop: %s\n", SDL_GetError());
    return 1;
  }
  SDL_DisplayMode mode;
  // Stays in force when the query fails or SDL reports a rate of 0, which means unknown and would
  // divide by zero below.
  int refresh_hz = kFallbackRefreshHz;
  if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) == 0 && mode.refresh_rate > 0) {
    refresh_hz = mode.refresh_rate;
  }
  FramePacer pacer(1'000'000'000 / refresh_hz);

  std::vector<std::int64_t> intervals;
  // Room for the whole run, so that growing the vector does not disturb the timed loop: 10 s at a
  // period of 16,666,666 ns reserves 600 + 64 entries.
  intervals.reserve(static_cast<std::size_t>(run_ns / pacer.period_ns()) + 64);
  const std::int64_t start_ns = MonotonicNowNs();
  std::int64_t last_shown_ns = 0;
  bool quit = false;
  while (!quit && MonotonicNowNs() - start_ns < run_ns) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) quit = quit || event.type == SDL_QUIT;
    // Fetched anew each frame, because SDL invalidates the window surface when the window is
    // resized.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) break;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    // The fill is done before the wait, so only the presentation is left after the deadline.
    SleepUntilNs(pacer.DeadlineFor(MonotonicNowNs()));
    const std::int64_t shown_ns = MonotonicNowNs();
    // Zero means no frame yet. The first frame has nothing to be measured from, so n frames give n
    // - 1 intervals.
    if (last_shown_ns != 0) intervals.push_back(shown_ns - last_shown_ns);
    last_shown_ns = shown_ns;
    SDL_UpdateWindowSurface(window);
  }
  SDL_DestroyWindow(window);
  SDL_Quit();

  // The mean and the ranks below both need at least one interval, so a run of fewer than two
  // frames fails here.
  if (intervals.empty()) return 1;
  std::sort(intervals.begin(), intervals.end());
  std::int64_t sum = 0;
  for (std::int64_t interval : intervals) sum += interval;
  std::printf("intervals %zu mean %.3f p1 %.2f p99 %.2f max %.2f\n", intervals.size(),
              static_cast<double>(sum) / static_cast<double>(intervals.size()) / 1e6,
              IntervalAtFractionMs(intervals, 0.01), IntervalAtFractionMs(intervals, 0.99),
              static_cast<double>(intervals.back()) / 1e6);
  return 0;
}
