/*
 * Answers the game's platform calls, along with time(), srand() and rand(), in one of two modes
 * chosen by the `hooks` pointer. Without hooks, calls are logged as text in `standin`, and the
 * start-up result, keys, clock and random numbers come from the script held there. With hooks, the
 * same calls go to the callbacks and leave `standin` alone. Both modes share `window_open`:
 * StartPlatform sets it, and PresentFrame and HandleWindowMessages turn it into the 0 or -1 that
 * the frame loop sees.
 */
#include "standin_platform.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "game.h"

StandinRecording standin;

namespace {

bool window_open = false;
const StandinHooks* hooks = nullptr;
// rand()'s generator while hooks run: the C library's own is hidden behind the stand-in's.
std::uint64_t rand_state = 1;

// Logs the call and tells whether the window has been closed by now.
bool Record(std::string call) {
  // The log's length before the push is this call's index: close_at_call = 3 lets calls 0 to 2
  // through and closes the window at call 3, which is still logged. The log only grows during a
  // recording, so later calls find it closed too.
  if (standin.calls.size() >= standin.close_at_call || standin.calls.size() >= standin.max_calls) {
    window_open = false;
  }
  standin.calls.push_back(std::move(call));
  return window_open;
}

// Asks `closes` whether the window closes during this call; tells whether it is still open.
bool StillOpen(bool (*closes)()) {
  if (window_open && closes != nullptr && closes()) window_open = false;
  return window_open;
}

void RecordDrawn(int x, int y, ColorValue color, const char* format, va_list arguments) {
  Record("DrawFormattedText");
  char text[2048];
  // DrawFormattedText started `arguments`, which the analyzer does not follow here.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  std::vsnprintf(text, sizeof text, format, arguments);
  standin.drawn.push_back({x, y, color, text});
}

}  // namespace

KeyScript& KeyScript::Up(int frames) {
  snapshots.insert(snapshots.end(), frames, KeySnapshot{});
  return *this;
}

KeyScript& KeyScript::Down(std::initializer_list<int> codes, int frames) {
  // Each snapshot is a whole state, not a change: Down({30}).Down({44}) has 30 up again in the
  // second frame. Codes index the array unchecked, so they must lie in 0 to 255.
  KeySnapshot snapshot{};
  for (int code : codes) snapshot[code] = 1;
  snapshots.insert(snapshots.end(), frames, snapshot);
  return *this;
}

void ResetStandinProgram() {
  // This wipes the script as well as the log, so a test fills in its keys and random values after
  // the reset. The hooks stay as they are.
  standin = StandinRecording{};
  window_open = false;
  std::fill(std::begin(KeyPressCount), std::end(KeyPressCount), 0);
  TypedLetter = kNoLetter;
}

void UseStandinHooks(const StandinHooks* new_hooks) {
  // Only the pointer is kept, so the hooks must outlive the run.
  hooks = new_hooks;
  window_open = false;
}

// The C library's clock and random numbers, scripted so that every draw can be checked.
namespace {
time_t StandinTime(time_t* out) noexcept {
  std::int64_t now = 0;
  if (hooks != nullptr) {
    if (hooks->time != nullptr) now = hooks->time();
  } else {
    now = standin.time_now;
    // Logged without Record, so this call cannot close the window itself, yet it takes up an index
    // that close_at_call counts.
    standin.calls.emplace_back("time");
  }
  if (out != nullptr) *out = static_cast<time_t>(now);
  return static_cast<time_t>(now);
}
}  // namespace

extern "C" {
#if defined(_WIN32)
// MinGW's time() is an inline call of the C library's _time64 through its import pointer.
time_t (*__imp__time64)(time_t*) = StandinTime;
#else
time_t time(time_t* out) noexcept { return StandinTime(out); }
#endif
void srand(unsigned seed) noexcept {
  if (hooks != nullptr) {
    rand_state = seed;
    return;
  }
  standin.calls.push_back("srand(" + std::to_string(seed) + ")");
}
int rand() noexcept {
  if (hooks != nullptr) {
    // The product wraps modulo 2^64, which is well defined for unsigned values. The shift keeps
    // the top 31 bits, since the low bits of such a generator repeat quickly. RAND_MAX is widened
    // before the + 1, which would overflow an int where RAND_MAX is INT_MAX.
    rand_state = rand_state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((rand_state >> 33) % (static_cast<std::uint64_t>(RAND_MAX) + 1));
  }
  standin.calls.emplace_back("rand");
  const std::size_t n = standin.rand_calls++;
  return n < standin.rand_values.size() ? standin.rand_values[n] : 0;
}
}

int ChangeWindowMode(bool windowed) {
  if (hooks == nullptr) Record("ChangeWindowMode(" + std::to_string(windowed) + ")");
  return 0;
}

int StartPlatform() {
  if (hooks != nullptr) {
    window_open = true;
    if (hooks->started != nullptr) hooks->started();
    return 0;
  }
  Record("StartPlatform");
  // Set after Record, so it overrides a close that falls on this very call; the next recorded call
  // then closes the window.
  window_open = standin.start_failure == StartFailure::kNone;
  return window_open ? 0 : -1;
}

StartFailure LastStartFailure() { return hooks != nullptr ? StartFailure::kNone : standin.start_failure; }

const char* LastStartFailureReason() {
  switch (LastStartFailure()) {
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
  if (hooks == nullptr) Record("SetDrawTarget(" + std::to_string(surface) + ")");
  return 0;
}

int SetDefaultFontSize(int size) {
  if (hooks == nullptr) Record("SetDefaultFontSize(" + std::to_string(size) + ")");
  return 0;
}

int PresentFrame() {
  if (hooks != nullptr) {
    if (!StillOpen(hooks->closes_at_present)) return -1;
    if (hooks->presented != nullptr) hooks->presented();
    return 0;
  }
  if (!Record("PresentFrame")) return -1;
  // Reached only while the window is open: texts drawn before a closing call never become a frame.
  // A moved-from vector has no promised contents, hence the clear.
  standin.frames.push_back(std::move(standin.drawn));
  standin.drawn.clear();
  return 0;
}

int HandleWindowMessages() {
  if (hooks != nullptr) return StillOpen(hooks->closes_at_messages) ? 0 : -1;
  return Record("HandleWindowMessages") ? 0 : -1;
}

int ClearDrawSurface() {
  if (hooks != nullptr) {
    if (hooks->cleared != nullptr) hooks->cleared();
    return 0;
  }
  Record("ClearDrawSurface");
  standin.drawn.clear();
  return 0;
}

int GetKeySnapshot(std::uint8_t keys[256]) {
  if (hooks != nullptr) {
    std::memset(keys, 0, 256);
    if (hooks->read_keys != nullptr) hooks->read_keys(keys);
    return 0;
  }
  Record("GetKeySnapshot");
  // Each read uses up one snapshot, whether or not the window is still open.
  const std::size_t n = standin.snapshots_taken++;
  const KeySnapshot snapshot = n < standin.keys.snapshots.size() ? standin.keys.snapshots[n] : KeySnapshot{};
  std::copy(snapshot.begin(), snapshot.end(), keys);
  return 0;
}

int ShutdownPlatform() {
  if (hooks == nullptr) Record("ShutdownPlatform");
  window_open = false;
  return 0;
}

ColorValue PackColor(int red, int green, int blue) { return StandinColor(red, green, blue); }

int DrawFormattedText(int x, int y, ColorValue color, const char* format, ...) {
  // A null hook returns before the arguments are touched, so an unwatched text costs no
  // formatting.
  const auto drawn = hooks != nullptr ? hooks->drawn : RecordDrawn;
  if (drawn == nullptr) return 0;
  va_list arguments;
  va_start(arguments, format);
  drawn(x, y, color, format, arguments);
  va_end(arguments);
  return 0;
}

void SleepMilliseconds(int milliseconds) {
  if (hooks == nullptr) Record("SleepMilliseconds(" + std::to_string(milliseconds) + ")");
}
