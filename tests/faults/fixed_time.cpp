// Preloaded into the game by the fault runs: time() returns $PORUKAMI_FIXED_TIME, so the game's
// srand seed, and with it every letter and place it draws, is known to the test.
#include <cstdlib>
#include <ctime>

extern "C" time_t time(time_t* out) noexcept {
  const char* fixed = std::getenv("PORUKAMI_FIXED_TIME");
  const auto now = static_cast<time_t>(fixed != nullptr ? std::strtoll(fixed, nullptr, 10) : 0);
  if (out != nullptr) *out = now;
  return now;
}
