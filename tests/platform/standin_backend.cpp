/*
 * Implements the system calls under the shared layer on one global StandinBackend, which holds
 * both a test's settings and the record of what was called. Time is a number in it that sleeps and
 * waits push forward, so no call really blocks. Log text, window pixels and glyph bits stay in
 * memory. The state lasts as long as the process, so a test needs ResetBackend before it starts.
 */
#include "standin_backend.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "platform.h"

StandinBackend backend;

std::vector<std::string> StandinBackend::LogLines() const {
  std::vector<std::string> lines;
  std::istringstream text(log);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

void ResetBackend() {
  backend = StandinBackend{};
  // Replacing the struct does not reach the font size, so it is set separately.
  SetDefaultFontSize(16);
}

int StandinBackend::Count(const std::string& call) const {
  // Matches whole entries: "WaitForEvents(5)" is found only with its argument.
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

namespace {

ssize_t WriteLog(void*, const char* bytes, size_t size) {
  backend.log.append(bytes, size);
  // Anything less than the full size would tell stdio that the write fell short.
  return static_cast<ssize_t>(size);
}

int CloseLog(void*) {
  backend.calls.emplace_back("log closed");
  return 0;
}

// Owns the bits that RenderGlyphs hands out; the next call overwrites them, so an image is good
// only until then.
std::vector<std::uint8_t> glyph_bits;
int cell_height_now = 0;

}  // namespace

std::int64_t MonotonicNowNs() { return backend.now_ns; }

void SleepUntilNs(std::int64_t deadline_ns) {
  backend.sleeps.push_back(deadline_ns);
  // A deadline already past leaves the clock where it is; time never runs backwards here.
  backend.now_ns = std::max(backend.now_ns, deadline_ns);
}

std::FILE* CreateLogFile() {
  backend.calls.emplace_back("CreateLogFile");
  if (!backend.log_file) return nullptr;
  backend.log.clear();
  std::FILE* file = fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, WriteLog, nullptr, CloseLog});
  // Unbuffered, so that the log can be read while it is open.
  if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

InstanceLock TakeInstanceLock(std::string& where, std::string& error) {
  backend.calls.emplace_back("TakeInstanceLock");
  where = "the test's lock";
  if (backend.lock == InstanceLock::kUnavailable) error = "the lock cannot be made";
  return backend.lock;
}

void ReleaseInstanceLock() { backend.calls.emplace_back("ReleaseInstanceLock"); }

StartFailure OpenWindow(std::string& error) {
  backend.calls.emplace_back("OpenWindow");
  // On failure window_open stays false, so a later CloseWindow records nothing.
  if (backend.open_failure != StartFailure::kNone) {
    error = "no window for the test";
    return backend.open_failure;
  }
  backend.window_open = true;
  NoteDisplayMode(backend.bits_per_pixel, backend.screen_width, backend.screen_height);
  return StartFailure::kNone;
}

void ShowWindow() { backend.calls.emplace_back("ShowWindow"); }

// Only a window that is open is destroyed: the calls tell when it went.
void CloseWindow() {
  if (!backend.window_open) return;
  backend.window_open = false;
  backend.calls.emplace_back("CloseWindow");
}

void PumpEvents() {
  if (backend.on_pump) backend.on_pump();
}

void WaitForEvents(int timeout_ms) {
  backend.calls.push_back("WaitForEvents(" + std::to_string(timeout_ms) + ")");
  // Widened before multiplying, since 32 bits overflow above 2147 ms. The clock moves first, so
  // on_wait sees the time after the wait.
  backend.now_ns += static_cast<std::int64_t>(timeout_ms) * 1'000'000;
  if (backend.on_wait) backend.on_wait();
}

void ReadKeys(std::uint8_t keys[256]) {
  // Only sets entries: keys already marked in the caller's array stay marked.
  for (int code = 0; code < 256; ++code) {
    if (backend.keys_down[code] != 0) keys[code] = 1;
  }
}

void ShowBoxes(const Box* boxes, int count) {
  backend.calls.emplace_back("ShowBoxes");
  backend.shown.emplace_back(boxes, boxes + count);
  const std::uint32_t* back = BackSurface();
  // Copies each box row by row to the same place in the window. Nothing is clipped, so boxes must
  // lie within the area.
  for (int i = 0; i < count; ++i) {
    const Box& box = boxes[i];
    for (int y = box.y; y < box.y + box.h; ++y) {
      const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * kAreaWidth;
      std::copy(back + row + box.x, back + row + box.x + box.w, backend.window.begin() + row + box.x);
    }
  }
}

std::int64_t RefreshPeriodNs() { return backend.refresh_period_ns; }

const char* VblankSource() { return backend.vblank_source; }

Vblank WaitForVblank(std::int64_t deadline_ns) {
  backend.blank_deadlines.push_back(deadline_ns);
  Vblank blank;
  if (backend.vblank) blank = backend.vblank(deadline_ns);
  backend.now_ns = std::max(backend.now_ns, blank.at_ns > 0 ? blank.at_ns : deadline_ns);
  return blank;
}

bool SetGlyphSize(int size, int& cell_height) {
  backend.calls.push_back("SetGlyphSize(" + std::to_string(size) + ")");
  cell_height = size + backend.cell_extra;
  // Kept for RenderGlyphs, which is not told the height.
  cell_height_now = cell_height;
  return backend.glyphs;
}

bool RenderGlyphs(const char*, std::size_t length, GlyphImage& image) {
  ++backend.renders;
  image.width = static_cast<int>(length) * kGlyphWidth;
  // One bit per pixel makes an 8-pixel character one byte wide: three characters in an 18-pixel
  // cell take 3 * 18 = 54 bytes.
  image.pitch = static_cast<int>(length);
  image.height = cell_height_now;
  glyph_bits.assign(static_cast<std::size_t>(image.pitch) * static_cast<std::size_t>(image.height), 0xFF);
  image.bits = glyph_bits.data();
  return true;
}
