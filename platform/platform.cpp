// The platform operations, once for every system, over the backend: the start-up and shutdown
// order, the holds, the pacing, the frame statistics, the texts of a frame and the log.
#include "platform.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "backend.h"
#include "draw_list.h"
#include "frame_stats.h"
#include "layer_rules.h"
#include "text_format.h"
#include "vblank_pacer.h"
#include "window_hold.h"

namespace {

constexpr int kStartFontSize = 16;
// How often a held game services its window.
constexpr int kHoldServiceMs = 25;

// Renderings of the texts drawn lately, so that a text drawn every frame is rendered once.
class GlyphCache {
 public:
  // The rendering of `text` at `size`; false when the backend cannot render it.
  bool Find(const char* text, std::size_t length, int size, GlyphImage& image);
  void Forget() {
    for (Entry& entry : entries_) entry.length = 0;
  }

 private:
  static constexpr int kEntries = 32;
  static constexpr std::size_t kLongestText = 64;
  static constexpr std::size_t kLargestImage = 8192;
  struct Entry {
    int size = 0;
    std::size_t length = 0;  // 0: unused
    char text[kLongestText];
    GlyphImage image;
    std::uint64_t last_use = 0;
    std::uint8_t bits[kLargestImage];
  };
  Entry entries_[kEntries];
  std::uint64_t uses_ = 0;
};

struct Layer {
  bool windowed = true;
  StartFailure failure = StartFailure::kNone;
  std::string failure_reason;
  std::int64_t start_ns = 0;
  std::FILE* log = nullptr;

  // Between a successful start-up and the shutdown.
  bool started = false;
  bool window_gone = false;
  // The frame statistics are in Log.txt and the lock is released.
  bool run_finished = false;

  // What the backend told since the layer last looked.
  bool close_noted = false;
  bool display_unfit = false;
  int display_bits = 0;
  WindowHold hold;
  // What the window shows is not known to be the back surface.
  bool window_stale = true;

  const char* vblank_source = nullptr;
  VblankPacer pacer{kFallbackPeriodNs, false};
  // Frames are shown at once up to the first with a picture: the window has shown nothing a
  // blank could tear, and the title is up a period sooner. Two at most, the black one before
  // the game's loop and its first pass, so that a loop that draws nothing is still paced.
  int at_once_left = 2;
  // When the last blank a frame was shown at was.
  std::int64_t latest_blank_ns = 0;
  // The blanks' own period, measured: their intervals over the periods each spans.
  std::int64_t last_blank_ns = 0;
  std::int64_t blank_span_ns = 0;
  std::int64_t blank_periods = 0;
  FrameStats stats{kFallbackPeriodNs};
  bool first_drawn_logged = false;

  int font_size = kStartFontSize;
  // The size the backend's font is at, and its cells' height there.
  int glyph_size = 0;
  int cell_height = 0;
  // The list being drawn, and the one the back surface shows.
  DrawList lists[2];
  DrawList* drawing = &lists[0];
  DrawList* shown = &lists[1];
  bool list_full_logged = false;
  BoxUnion changed;
  GlyphCache glyphs;
};

Layer layer;
// Zero, black, until drawn on: in .bss, so its untouched pages cost nothing.
std::uint32_t back_surface[kAreaWidth * kAreaHeight];

bool GlyphCache::Find(const char* text, std::size_t length, int size, GlyphImage& image) {
  ++uses_;
  Entry* oldest = &entries_[0];
  for (Entry& entry : entries_) {
    if (entry.length == length && entry.size == size && std::memcmp(entry.text, text, length) == 0) {
      entry.last_use = uses_;
      image = entry.image;
      return true;
    }
    if (entry.last_use < oldest->last_use) oldest = &entry;
  }
  if (!RenderGlyphs(text, length, image)) return false;
  const std::size_t bytes = static_cast<std::size_t>(image.pitch) * static_cast<std::size_t>(image.height);
  // Longer texts and larger images are rendered for the one drawing only.
  if (length > kLongestText || bytes > kLargestImage) return true;
  std::memcpy(oldest->bits, image.bits, bytes);
  std::memcpy(oldest->text, text, length);
  oldest->length = length;
  oldest->size = size;
  oldest->image = image;
  oldest->image.bits = oldest->bits;
  oldest->last_use = uses_;
  return true;
}

void OpenLog() { layer.log = CreateLogFile(); }

void CloseLog() {
  if (layer.log != nullptr) std::fclose(layer.log);
  layer.log = nullptr;
}

void LogHoldChange(bool begins, HoldCause cause) {
  LogLine("hold %s: %s", begins ? "begins" : "ends", HoldCauseText(cause));
}

// "vertical blank (X Present), 16.666 ms per frame", as Log.txt names the pacing.
std::string PacingText() {
  char text[128];
  if (layer.pacer.pacing() == VblankPacer::Pacing::kVblank) {
    const double period_ms = layer.blank_periods > 0 ? static_cast<double>(layer.blank_span_ns) /
                                                           static_cast<double>(layer.blank_periods) / 1e6
                                                     : static_cast<double>(layer.pacer.period_ns()) / 1e6;
    std::snprintf(text, sizeof text, "vertical blank (%s), %.3f ms per frame", layer.vblank_source, period_ms);
  } else {
    std::snprintf(text, sizeof text, "own timer, %.3f ms per frame",
                  static_cast<double>(layer.pacer.period_ns()) / 1e6);
  }
  return text;
}

void LogFrameStatistics() {
  const FrameStats& stats = layer.stats;
  LogLine("frames presented: %lld", static_cast<long long>(stats.frames()));
  LogLine(
      "frame interval over %lld intervals: mean %.3f ms, p1 %.1f ms, p99 %.1f ms, max %.1f ms, late %lld "
      "(over 1.5 periods, or held up over half a period), %lld neither late nor right after one at %.3f ms on "
      "average",
      static_cast<long long>(stats.interval_count()), stats.MeanIntervalMs(), stats.IntervalAtFractionMs(0.01),
      stats.IntervalAtFractionMs(0.99), stats.MaxIntervalMs(), static_cast<long long>(stats.late_count()),
      static_cast<long long>(stats.steady_count()), stats.SteadyMeanIntervalMs());
  LogLine("pacing: %s", PacingText().c_str());
}

// The log is finished before the lock goes, since the next copy starts it anew.
void FinishRun() {
  if (layer.run_finished) return;
  layer.run_finished = true;
  LogFrameStatistics();
  CloseLog();
  ReleaseInstanceLock();
}

// No window, so no copy running: the lock goes at once, and the next copy may start.
int FailStart(StartFailure failure, const std::string& reason) {
  layer.failure = failure;
  layer.failure_reason = reason;
  LogLine("start-up failed: %s", reason.c_str());
  CloseWindow();
  CloseLog();
  ReleaseInstanceLock();
  return -1;
}

// A copy counts as running only while its window exists, so the lock goes with the window.
void CloseTheWindow() {
  CloseWindow();
  LogLine("window closed");
  layer.window_gone = true;
  FinishRun();
}

// Acts on what the backend told in its last call.
void TakeNotes() {
  if (layer.window_gone) return;
  if (layer.display_unfit || layer.close_noted) CloseTheWindow();
}

void FillBlack(const Box& box) {
  for (int y = box.y; y < box.y + box.h; ++y) {
    std::uint32_t* row = back_surface + static_cast<std::ptrdiff_t>(y) * kAreaWidth;
    std::fill(row + box.x, row + box.x + box.w, 0U);
  }
}

// Makes the backend's font `size` pixels high, where it is not so already.
void UseGlyphSize(int size) {
  if (size == layer.glyph_size) return;
  layer.glyph_size = size;
  layer.glyphs.Forget();
  if (!SetGlyphSize(size, layer.cell_height)) LogLine("error: the font cannot be made %d pixels high", size);
}

// Draws `draw` into the back surface and notes where; nothing where it cannot be rendered.
void DrawText(TextDraw& draw, const DrawList& list) {
  draw.box = Box{};
  UseGlyphSize(draw.font_size);
  GlyphImage image;
  if (!layer.glyphs.Find(list.TextOf(draw), draw.length, draw.font_size, image)) return;
  const Box placed{draw.x, TextCellTop(draw.y, layer.cell_height, draw.font_size), image.width, image.height};
  draw.box = ClipToArea(placed);
  const Box& box = draw.box;
  for (int y = box.y; y < box.y + box.h; ++y) {
    const std::uint8_t* bits = image.bits + static_cast<std::ptrdiff_t>(y - placed.y) * image.pitch;
    std::uint32_t* row = back_surface + static_cast<std::ptrdiff_t>(y) * kAreaWidth;
    for (int x = box.x; x < box.x + box.w; ++x) {
      const int column = x - placed.x;
      if ((bits[column >> 3] & (0x80 >> (column & 7))) != 0) row[x] = draw.color;
    }
  }
}

// Brings the back surface up to the frame's list: the last list's boxes cleared, the new texts
// drawn, and the union of both boxes noted to be shown. Nothing when the list is the last one.
void DrawTheFrame() {
  layer.changed.Clear();
  if (layer.drawing->SameAs(*layer.shown)) return;
  for (int i = 0; i < layer.shown->count(); ++i) {
    FillBlack((*layer.shown)[i].box);
    layer.changed.Add((*layer.shown)[i].box);
  }
  for (int i = 0; i < layer.drawing->count(); ++i) {
    DrawText((*layer.drawing)[i], *layer.drawing);
    layer.changed.Add((*layer.drawing)[i].box);
  }
  // Drawing on without a clear draws over this picture, as it would on the back surface.
  DrawList* const drawn = layer.drawing;
  layer.drawing = layer.shown;
  layer.shown = drawn;
  layer.drawing->CopyFrom(*layer.shown);
}

void ShowTheBackSurface() {
  if (layer.window_stale) {
    const Box whole{0, 0, kAreaWidth, kAreaHeight};
    ShowBoxes(&whole, 1);
    layer.window_stale = false;
  } else if (layer.changed.count() > 0) {
    ShowBoxes(layer.changed.boxes(), layer.changed.count());
  }
  layer.changed.Clear();
}

void LogPacingChange() {
  if (layer.pacer.pacing() == VblankPacer::Pacing::kVblank) {
    LogLine("pacing changed to %s", PacingText().c_str());
    return;
  }
  LogLine("pacing changed to %s (%s); the blank is tried again in %lld ms", PacingText().c_str(),
          FallBackReason(layer.pacer.fell_back()), static_cast<long long>(VblankPacer::kRetryAfterNs / 1'000'000));
}

// The blank is heard no more: the timer from now on.
void LoseBlank() {
  layer.pacer = VblankPacer(layer.pacer.period_ns(), false);
  LogLine("pacing changed to %s: the wait for the blank is gone", PacingText().c_str());
}

void MeasureBlank(std::int64_t blank_ns) {
  if (layer.last_blank_ns != 0 && blank_ns > layer.last_blank_ns) {
    const std::int64_t interval = blank_ns - layer.last_blank_ns;
    const auto periods = std::llround(static_cast<double>(interval) / static_cast<double>(layer.pacer.period_ns()));
    if (periods >= 1) {
      layer.blank_span_ns += interval;
      layer.blank_periods += periods;
    }
  }
  layer.last_blank_ns = blank_ns;
}

// The window may have gone to a monitor of another rate: the pacing follows its period.
void FollowRefreshPeriod() {
  const std::int64_t period_ns = RefreshPeriodNs();
  if (period_ns <= 0 || period_ns == layer.pacer.period_ns()) return;
  layer.pacer = VblankPacer(period_ns, layer.vblank_source != nullptr && VblankSource() != nullptr);
  layer.last_blank_ns = 0;
  layer.blank_span_ns = 0;
  layer.blank_periods = 0;
  LogLine("refresh rate changed to %.3f Hz", 1e9 / static_cast<double>(period_ns));
}

// Waits until the frame is to be shown, and returns when that is; `held_up` when it was shown
// over half a period after the time the timer gave it.
std::int64_t WaitForTheFrame(bool picture, bool& held_up) {
  const std::int64_t start = MonotonicNowNs();
  held_up = false;
  FollowRefreshPeriod();
  if (layer.at_once_left > 0) {
    layer.at_once_left = picture ? 0 : layer.at_once_left - 1;
    return start;
  }
  VblankPacer& pacer = layer.pacer;
  if (pacer.WaitsForBlank(start)) {
    const Vblank blank = WaitForVblank(pacer.BlankDeadline(start));
    const std::int64_t now = MonotonicNowNs();
    // A blank read late is still a period after the one before: its time is the system's, where
    // that is on this clock and after the last blank taken (a browser answers the animation
    // frames its held-up thread missed back to back, each with its own time).
    const bool system_time =
        blank.outcome == Vblank::kBlank && blank.at_ns > layer.latest_blank_ns && blank.at_ns <= now;
    const std::int64_t blank_ns = system_time ? blank.at_ns : now;
    if (blank.outcome == Vblank::kBlank) layer.latest_blank_ns = blank_ns;
    if (blank.outcome == Vblank::kBlank) {
      MeasureBlank(blank_ns);
    } else {
      layer.last_blank_ns = 0;
    }
    const std::int64_t show_at = pacer.Waited(static_cast<VblankPacer::Outcome>(blank.outcome), blank_ns);
    if (blank.outcome == Vblank::kFailed && VblankSource() == nullptr) LoseBlank();
    if (show_at > now) SleepUntilNs(show_at);
  } else {
    layer.last_blank_ns = 0;
    SleepUntilNs(pacer.TimerDeadline(start));
  }
  const std::int64_t shown = MonotonicNowNs();
  held_up = pacer.ShownAt(shown);
  if (pacer.TakeChanged()) LogPacingChange();
  return shown;
}

}  // namespace

// --- What the backend is offered.

void LogLine(const char* format, ...) {
  if (layer.log == nullptr) return;
  va_list arguments;
  va_start(arguments, format);
  // clang 14's analyzer takes this va_list for uninitialized, though va_start set it.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  std::vfprintf(layer.log, format, arguments);
  va_end(arguments);
  std::fputc('\n', layer.log);
}

const std::uint32_t* BackSurface() { return back_surface; }

void NoteHold(HoldCause cause, bool on) { layer.hold.Set(cause, on); }

void NoteWindowClosed() { layer.close_noted = true; }

void NoteDisplayMode(int bits_per_pixel, int width, int height) {
  if (layer.display_bits != 0 && DisplayModeEndsGame(layer.display_bits, bits_per_pixel, width, height)) {
    LogLine("display mode changed to %d bits per pixel at %dx%d: the window cannot be shown in it and closes",
            bits_per_pixel, width, height);
    layer.display_unfit = true;
  }
  layer.display_bits = bits_per_pixel;
}

void NoteWindowExposed() { layer.window_stale = true; }

// --- The platform operations.

int ChangeWindowMode(bool windowed) {
  layer.windowed = windowed;
  return 0;
}

int StartPlatform() {
  if (layer.started) return 0;
  const bool windowed = layer.windowed;
  const int font_size = layer.font_size;
  layer.~Layer();
  new (&layer) Layer;
  layer.windowed = windowed;
  layer.font_size = font_size;
  std::memset(back_surface, 0, sizeof back_surface);
  layer.start_ns = MonotonicNowNs();

  std::string where;
  std::string error;
  switch (TakeInstanceLock(where, error)) {
    case InstanceLock::kTaken:
      break;
    case InstanceLock::kHeldByAnotherCopy:
      // Before the log is touched: it belongs to the copy that is running.
      return FailStart(StartFailure::kAlreadyRunning, "another copy of the game is already running");
    case InstanceLock::kUnavailable:
      return FailStart(StartFailure::kOther, error);
  }
  OpenLog();
  LogLine("porukami platform log");
  LogLine("window mode: %s", layer.windowed ? "windowed" : "full screen requested, windowed used");
  LogLine("one copy per display: %s", where.c_str());

  const StartFailure opened = OpenWindow(error);
  if (opened != StartFailure::kNone) return FailStart(opened, error.empty() ? "the window could not be opened" : error);
  if (layer.display_bits == 24) {
    return FailStart(StartFailure::kOther, "the desktop runs at 24 bits per pixel, which the window cannot use");
  }
  layer.glyph_size = layer.font_size;
  if (!SetGlyphSize(layer.font_size, layer.cell_height))
    return FailStart(StartFailure::kNoFont, "the font cannot be made");

  const std::int64_t reported_ns = RefreshPeriodNs();
  const std::int64_t period_ns = reported_ns > 0 ? reported_ns : kFallbackPeriodNs;
  if (reported_ns > 0) {
    LogLine("refresh rate: %.3f Hz", 1e9 / static_cast<double>(period_ns));
  } else {
    LogLine("refresh rate: not reported, 60 Hz assumed");
  }
  layer.vblank_source = VblankSource();
  layer.pacer = VblankPacer(period_ns, layer.vblank_source != nullptr);
  layer.stats = FrameStats(period_ns);
  if (layer.vblank_source != nullptr) {
    LogLine("pacing: %s; the own timer takes a frame whose blank is over 1.5 periods late", PacingText().c_str());
  } else {
    LogLine("pacing: %s (no vertical blank)", PacingText().c_str());
  }

  // Shown only once all of it works, so a failed start-up shows no window.
  ShowWindow();
  layer.started = true;
  LogLine("started in %.1f ms", static_cast<double>(MonotonicNowNs() - layer.start_ns) / 1e6);
  return 0;
}

StartFailure LastStartFailure() { return layer.failure; }

const char* LastStartFailureReason() { return layer.failure_reason.c_str(); }

// Everything is drawn into the back surface, also before the game selects it.
int SetDrawTarget(int surface) { return surface == kBackSurface ? 0 : -1; }

int SetDefaultFontSize(int size) {
  if (size <= 0) return 0;
  layer.font_size = size;
  if (layer.started) UseGlyphSize(size);
  return 0;
}

int PresentFrame() {
  if (!layer.started || layer.window_gone) return -1;
  DrawTheFrame();
  if (layer.hold.Holds(HoldCause::kMinimized)) {
    layer.window_stale = true;
    layer.stats.Break();
    return 0;
  }
  const bool picture = layer.shown->count() > 0;
  const bool paced = layer.at_once_left == 0;
  bool held_up = false;
  const std::int64_t shown = WaitForTheFrame(picture, held_up);
  layer.stats.Shown(shown, held_up);
  // The time after a frame shown at once is no frame interval.
  if (!paced) layer.stats.Break();
  if (picture && !layer.first_drawn_logged) {
    layer.first_drawn_logged = true;
    LogLine("first drawn frame shown %.1f ms after start-up began (monotonic clock %.3f ms)",
            static_cast<double>(shown - layer.start_ns) / 1e6, static_cast<double>(shown) / 1e6);
  }
  ShowTheBackSurface();
  return 0;
}

int HandleWindowMessages() {
  if (!layer.started || layer.window_gone) return -1;
  PumpEvents();
  TakeNotes();
  bool held = false;
  while (!layer.window_gone && layer.hold.Held()) {
    layer.hold.TellChange(LogHoldChange);
    held = true;
    // The back surface still holds the last picture, so whatever uncovers the window shows it
    // again; no step runs for it.
    if (layer.window_stale && !layer.hold.Holds(HoldCause::kMinimized)) ShowTheBackSurface();
    WaitForEvents(kHoldServiceMs);
    TakeNotes();
  }
  // A window closed during the hold has closed the log already: its hold gets no end line.
  layer.hold.TellChange(LogHoldChange);
  if (held) layer.stats.Break();
  return layer.window_gone ? -1 : 0;
}

int ClearDrawSurface() {
  layer.drawing->Clear();
  return 0;
}

int GetKeySnapshot(std::uint8_t keys[256]) {
  std::memset(keys, 0, 256);
  if (layer.started && !layer.window_gone) ReadKeys(keys);
  return 0;
}

int ShutdownPlatform() {
  // The lock goes with the window. A failed start-up has closed the log and let the lock go
  // already.
  CloseWindow();
  if (layer.started) FinishRun();
  layer.started = false;
  return 0;
}

ColorValue PackColor(int red, int green, int blue) {
  return (ColorValue{ClampColorComponent(red)} << 16) | (ColorValue{ClampColorComponent(green)} << 8) |
         ClampColorComponent(blue);
}

int DrawFormattedText(int x, int y, ColorValue color, const char* format, ...) {
  DrawnText text;
  va_list arguments;
  va_start(arguments, format);
  const bool formatted = FormatDrawnText(text, format, arguments);
  va_end(arguments);
  if (!formatted || !layer.started) return -1;
  if (text.length == 0) return 0;
  if (!layer.drawing->Add(x, y, color, layer.font_size, text.bytes, text.length)) {
    if (!layer.list_full_logged) LogLine("error: more texts in one frame than the layer keeps; the rest are not drawn");
    layer.list_full_logged = true;
    return -1;
  }
  return 0;
}

void SleepMilliseconds(int milliseconds) {
  SleepUntilNs(MonotonicNowNs() + static_cast<std::int64_t>(milliseconds) * 1'000'000);
}
