// The platform operations on SDL2's plain window surface: no renderer, since on X11 the
// renderers go through GL for many times the CPU and memory, and the picture needs none.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "area_list.h"
#include "clock.h"
#include "color_component.h"
#include "frame_record.h"
#include "frame_repeat.h"
#include "frame_wait.h"
#include "instance_lock.h"
#include "picture_and_keys.h"
#include "pixel_rows.h"
#include "platform.h"
#include "platform_log.h"
#include "posix.h"
#include "refresh_rate.h"
#include "run_order.h"
#include "text_format.h"
#include "text_renderer.h"
#include "text_top.h"
#include "window_drawn.h"
#include "window_hold.h"
#include "window_manager_grab.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr const char* kTitle = "DxLib";
constexpr int kStartFontSize = 16;
constexpr Uint32 kInactivePollMs = 25;
// SDL's event pump also keeps the screen saver off and turns signals into a quit, so it runs at
// least this often even while the X server sends nothing.
constexpr std::int64_t kLongestPumpGapNs = 250'000'000;

struct PlatformState {
  bool windowed = true;
  StartFailure failure = StartFailure::kNone;
  std::string failure_reason;

  bool sdl_started = false;
  bool ttf_started = false;
  bool started = false;
  SDL_Window* window = nullptr;
  Uint32 window_id = 0;
  bool window_gone = false;
  // The last key snapshot is valid until a key, keymap or window event comes.
  bool keys_may_have_changed = true;

  SDL_Surface* back = nullptr;
  // The back surface's pixels, allocated here so that untouched pages stay unmapped zeros.
  void* back_pixels = nullptr;
  bool drawing_to_back = false;
  // Back-surface areas that may hold something other than black.
  AreaList drawn_since_clear;
  // Back-surface areas that may differ from what the window shows.
  AreaList changed_since_present;
  // The window's contents are unknown (exposed, restored, not shown after a failure).
  bool window_needs_full_update = true;
  PictureAndKeys picture_and_keys;
  FrameRepeat repeat;
  WindowManagerGrab window_manager_grab;
  WindowHold hold;

  TextRenderer text;
  std::uint8_t key_snapshot[256] = {};
  std::int64_t last_pump_ns = 0;
  // When the last frame's deadline passed, and the X connection was read.
  std::int64_t woke_ns = 0;

  FrameWait frame_wait;
  FrameRecord frames;
  std::int64_t start_ns = 0;
  bool anything_drawn = false;
  // The frame statistics are in Log.txt and the lock is released.
  bool run_finished = false;
};

PlatformState state;

SDL_LogOutputFunction sdl_default_output = nullptr;
void* sdl_default_output_data = nullptr;

void LogSdlMessage(void*, int category, SDL_LogPriority priority, const char* message) {
  LogLine("SDL (category %d, priority %d): %s", category, static_cast<int>(priority), message);
}

// Starts Log.txt with SDL's own messages routed into it.
void OpenLog() {
  if (!OpenPlatformLog()) return;
  SDL_LogGetOutputFunction(&sdl_default_output, &sdl_default_output_data);
  SDL_LogSetOutputFunction(LogSdlMessage, nullptr);
}

void CloseLog() {
  if (sdl_default_output != nullptr) SDL_LogSetOutputFunction(sdl_default_output, sdl_default_output_data);
  sdl_default_output = nullptr;
  ClosePlatformLog();
}

// Records that `what` failed, with SDL's error message.
void LogSdlError(const char* what) { LogLine("error: %s: %s", what, SDL_GetError()); }

void ReleasePlatform() {
  state.text.Close();
  state.frame_wait.Close();
  state.picture_and_keys.Close();
  SDL_FreeSurface(state.back);
  state.back = nullptr;
  std::free(state.back_pixels);
  state.back_pixels = nullptr;
  if (state.window != nullptr) SDL_DestroyWindow(state.window);
  state.window = nullptr;
  if (state.ttf_started) TTF_Quit();
  state.ttf_started = false;
  if (state.sdl_started) SDL_Quit();
  state.sdl_started = false;
  state.started = false;
}

constexpr RunEndSteps kRunEndSteps{ReleasePlatform, CloseLog, ReleaseSingleInstanceLock};

int FailStart(StartFailure failure, const std::string& reason) {
  state.failure = failure;
  state.failure_reason = reason;
  EndFailedStart(kRunEndSteps, reason.c_str());
  return -1;
}

// SDL falls back to drivers that show nothing when no display can be reached.
bool IsOnScreenDriver(const char* driver) {
  return std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

// Opens the window unmapped, with its surface and the back surface, and logs how it is drawn;
// false with `error` set.
bool MakeHiddenWindow(std::string& error) {
  state.window =
      SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight, SDL_WINDOW_HIDDEN);
  if (state.window == nullptr) {
    LogSdlError("SDL_CreateWindow");
    error = std::string("cannot open the window: ") + SDL_GetError();
    return false;
  }
  state.window_id = SDL_GetWindowID(state.window);
  state.window_gone = false;
  state.picture_and_keys.OpenPresenter(state.window, kWidth, kHeight);
  SDL_Surface* window_surface = state.picture_and_keys.presenter().Surface();
  if (window_surface == nullptr) {
    error = std::string("cannot draw into the window: ") + SDL_GetError();
    return false;
  }
  // SDL's own surface memory is written over in full at once (1.2 MB of page faults before the
  // first picture); calloc's is zero without being touched.
  const int pitch = kWidth * window_surface->format->BytesPerPixel;
  state.back_pixels = std::calloc(static_cast<std::size_t>(pitch) * kHeight, 1);
  if (state.back_pixels == nullptr) {
    error = "cannot make the back surface: out of memory";
    return false;
  }
  state.back = SDL_CreateRGBSurfaceWithFormatFrom(
      state.back_pixels, kWidth, kHeight, window_surface->format->BitsPerPixel, pitch, window_surface->format->format);
  if (state.back == nullptr) {
    LogSdlError("SDL_CreateRGBSurfaceWithFormatFrom");
    error = std::string("cannot make the back surface: ") + SDL_GetError();
    return false;
  }
  // Zero is black in the usual formats; the window surface is written whole at the first
  // presentation.
  const Uint32 black = SDL_MapRGB(state.back->format, 0, 0, 0);
  if (black != 0) SDL_FillRect(state.back, nullptr, black);
  if (state.picture_and_keys.presents_on_own_connection()) {
    LogLine("drawing: shared-memory image in %s put on the window with MIT-SHM, no wait for the X server",
            SDL_GetPixelFormatName(state.back->format->format));
  } else {
    LogLine("drawing: window surface in %s, no renderer (framebuffer acceleration off)",
            SDL_GetPixelFormatName(state.back->format->format));
  }
  return true;
}

// The font's part of start-up, made beside SDL's: the face looked up and opened for drawing.
struct FontStart {
  FontFace face;
  bool ttf_started = false;
  bool opened = false;
  // Why not; and the SDL_ttf call that failed, with SDL's error, for Log.txt once the thread ends.
  std::string error;
  std::string failed_call;
};

void StartFont(FontStart& font) {
  if (!FindJapaneseMonospaceFace(font.face, font.error)) return;
  if (TTF_Init() != 0) {
    font.failed_call = std::string("TTF_Init: ") + SDL_GetError();
    font.error = std::string("cannot start font rendering: ") + TTF_GetError();
    return;
  }
  font.ttf_started = true;
  if (!state.text.Open(font.face.file, font.face.index, font.face.needs_emboldening, kStartFontSize)) {
    font.failed_call = std::string("TTF_OpenFontIndex: ") + SDL_GetError();
    font.error = "cannot open the font " + font.face.file + ": " + TTF_GetError();
    return;
  }
  font.opened = true;
}

// Takes the window's keys and starts its pacing, all before the window is mapped; returns the
// refresh period.
std::int64_t PrepareKeysAndPacing() {
  // Letter keys must arrive as plain key presses, not as input method text.
  SDL_StopTextInput();
  // Moving, sizing and the window menu leave the window its focus but take the keyboard.
  state.window_manager_grab.Watch(state.window);
  state.picture_and_keys.OpenKeys();

  SDL_DisplayMode mode;
  int refresh_hz = 0;
  if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(state.window), &mode) == 0) {
    refresh_hz = mode.refresh_rate;
  } else {
    LogSdlError("SDL_GetCurrentDisplayMode");
  }
  refresh_hz = RefreshRateToUse(refresh_hz);
  const std::int64_t period_ns = 1'000'000'000 / refresh_hz;
  XConnection& connection = state.picture_and_keys.connection();
  state.frame_wait.Start(connection.is_open() ? &connection : nullptr, period_ns);
  return period_ns;
}

void LogRunStatistics() {
  char pacing[96];
  state.frame_wait.Describe(pacing, sizeof pacing);
  state.frames.Log(pacing);
  state.picture_and_keys.LogRunStatistics();
}

void FinishRun() {
  if (state.run_finished) return;
  state.run_finished = true;
  EndRun(kRunEndSteps, LogRunStatistics);
}

// A copy counts as running only while its window exists, so the lock goes with the window.
void CloseWindow() {
  // Its puts, key events and blanks are the window's, which goes now.
  state.frame_wait.Close();
  state.picture_and_keys.Close();
  if (state.window != nullptr) {
    SDL_DestroyWindow(state.window);
    LogLine("window closed");
  }
  state.window = nullptr;
  state.window_gone = true;
  if (state.started) FinishRun();
}

void ProcessEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      CloseWindow();
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      state.keys_may_have_changed = true;
      break;
    case SDL_WINDOWEVENT:
      // SDL lets go of every held key when the focus goes.
      state.keys_may_have_changed = true;
      if (event.window.windowID != state.window_id) break;
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          CloseWindow();
          break;
        // As SDL does with its own key state.
        case SDL_WINDOWEVENT_FOCUS_LOST:
          state.picture_and_keys.keys().ReleaseAll();
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          state.picture_and_keys.keys().ReadHeld();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          state.window_needs_full_update = true;
          break;
        default:
          break;
      }
      break;
    case SDL_KEYMAPCHANGED:
      state.picture_and_keys.keys().UpdateKeyMap();
      LogLine("keymap changed: letters as the new layout types them");
      state.keys_may_have_changed = true;
      break;
    case SDL_SYSWMEVENT:
      // SDL drops the focus events of a grab's end, so no focus gain reads the keys again: a
      // key let go during a drag would stay down.
      if (state.window_manager_grab.Note(*event.syswm.msg) && !state.window_manager_grab.held()) {
        state.picture_and_keys.keys().ReadHeld();
        state.keys_may_have_changed = true;
      }
      break;
    default:
      break;
  }
}

// One look at the X connection per frame: SDL_PollEvent looks again for every event it returns.
void ProcessPendingEvents() {
  state.last_pump_ns = MonotonicNowNs();
  SDL_PumpEvents();
  SDL_Event events[16];
  int count = 0;
  do {
    count = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < count; ++i) ProcessEvent(events[i]);
  } while (count == 16);
  // The round trips of the events' handling may have read events that no frame's look at the
  // socket would then see.
  if (state.picture_and_keys.connection().is_open()) state.picture_and_keys.connection().QueueSdlEvents();
}

// After the frame has read the connections: SDL's pump costs several system calls even when the
// X server has sent nothing, so it runs only when something came (or it is due).
void ProcessEventsReadWithPresentation() {
  if (state.picture_and_keys.connection().is_open() && !state.picture_and_keys.connection().SdlEventsQueued() &&
      state.woke_ns - state.last_pump_ns < kLongestPumpGapNs) {
    return;
  }
  ProcessPendingEvents();
}

bool WindowIsMinimized() {
  return (SDL_GetWindowFlags(state.window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

// Until the X server sends anything, at most a poll's interval: the focus that ends a hold comes
// as a message. Not SDL_WaitEventTimeout: that leaves SDL ready to send a wake-up message to the
// window it waited on, and once that window is closed here, the message ends the process with an
// X error (BadWindow).
void WaitDuringHold() {
  XConnection& connection = state.picture_and_keys.connection();
  if (connection.is_open()) {
    connection.WaitAlongside(-1, true, MonotonicNowNs() + std::int64_t{kInactivePollMs} * 1'000'000);
  } else {
    SDL_Delay(kInactivePollMs);
  }
}

// Which holds are on, from the window's flags and the window manager's grab.
void LookAtHolds() {
  const Uint32 flags = SDL_GetWindowFlags(state.window);
  state.hold.Set(HoldCause::kMinimized, (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0);
  state.hold.Set(HoldCause::kInactive, (flags & SDL_WINDOW_INPUT_FOCUS) == 0);
  state.hold.Set(HoldCause::kWindowManagerGrab, state.window_manager_grab.held());
}

PixelRows RowsOf(const SDL_Surface* surface) {
  return PixelRows{static_cast<std::uint8_t*>(surface->pixels), surface->pitch, surface->format->BytesPerPixel};
}

// Brings the window up to the back surface, sending the X server only the areas that changed.
void ShowBackSurface() {
  // The blank comes through the own connection too.
  const char* failure =
      state.picture_and_keys.connection().broken() ? "the own connection broke" : "the own connection drew an X error";
  if (state.picture_and_keys.LeaveFailedConnection()) {
    state.frame_wait.LoseConnection(failure);
    state.keys_may_have_changed = true;
    state.window_needs_full_update = true;
  }
  const bool shown =
      state.picture_and_keys.presenter().Show(state.back, state.changed_since_present, state.window_needs_full_update);
  state.changed_since_present.Clear();
  state.window_needs_full_update = !shown;
}

SDL_Surface* DrawingSurface() {
  if (state.drawing_to_back) return state.back;
  if (state.window == nullptr) return nullptr;
  return state.picture_and_keys.presenter().Surface();
}

// Only what was drawn since the last clear can be other than black.
void ClearBackSurface() {
  ClearDrawnAreas(RowsOf(state.back), kWidth, kHeight, SDL_MapRGB(state.back->format, 0, 0, 0), state.drawn_since_clear,
                  state.changed_since_present);
}

// Draws a rendered text with (x, y) the top of a box as high as the font size; -1 on failure.
int BlitText(SDL_Surface* rendered, int x, int y, SDL_Surface* target, Area& area) {
  SDL_Rect drawn{x, TextCellTop(y, state.text.cell_height(), state.text.size()), rendered->w, rendered->h};
  // Clips to the surface; `drawn` becomes the part actually drawn.
  if (SDL_BlitSurface(rendered, nullptr, target, &drawn) != 0) {
    LogSdlError("SDL_BlitSurface of text");
    return -1;
  }
  area = Area{drawn.x, drawn.y, drawn.w, drawn.h};
  state.anything_drawn = true;
  return 0;
}

int BlitTextToBack(const TextDraw& draw) {
  Area area;
  if (BlitText(draw.surface, draw.x, draw.y, state.back, area) != 0) return -1;
  state.drawn_since_clear.Add(area);
  state.changed_since_present.Add(area);
  return 0;
}

// The frame turned out to differ from the last one: does the clear and draws put off so far.
void CatchUpPutOffDrawing() {
  if (!state.repeat.putting_off()) return;
  const std::span<const TextDraw> put_off = state.repeat.StopPuttingOff();
  ClearBackSurface();
  for (const TextDraw& draw : put_off) {
    if (BlitTextToBack(draw) != 0) state.repeat.Forget();
  }
}

// After drawing straight into the visible surface, shows `area` of it at once (all of it for
// null); the window then differs from the back surface there.
void ShowDrawnDirectly(const Area* area) {
  if (area == nullptr) {
    state.changed_since_present.MarkWhole();
  } else {
    state.changed_since_present.Add(*area);
  }
  state.picture_and_keys.presenter().ShowDrawn(area);
}

}  // namespace

int ChangeWindowMode(bool windowed) {
  state.windowed = windowed;
  return 0;
}

int StartPlatform() {
  if (state.started) return 0;
  state.start_ns = MonotonicNowNs();
  state.failure = StartFailure::kNone;
  state.failure_reason.clear();

  std::string error;
  const std::string display_name = DisplayLockName(ProcessDisplayEnvironment());
  std::string lock_path;
  switch (TakeSingleInstanceLock(display_name, lock_path, error)) {
    case InstanceLockResult::kTaken:
      break;
    case InstanceLockResult::kHeldByAnotherCopy:
      // Before the log is touched: it belongs to the copy that is running.
      return FailStart(StartFailure::kAlreadyRunning, "another copy of the game is already running");
    case InstanceLockResult::kUnavailable:
      return FailStart(StartFailure::kOther, error);
  }
  OpenLog();

  SDL_version compiled;
  SDL_version linked;
  SDL_VERSION(&compiled);
  SDL_GetVersion(&linked);
  const SDL_version* ttf = TTF_Linked_Version();
  LogLine("porukami platform log");
  LogLine("SDL %d.%d.%d (built against %d.%d.%d), SDL_ttf %d.%d.%d", linked.major, linked.minor, linked.patch,
          compiled.major, compiled.minor, compiled.patch, ttf->major, ttf->minor, ttf->patch);
  LogLine("window mode: %s", state.windowed ? "windowed" : "full screen requested, windowed used");
  LogLine("one copy per display: %s, locked in %s", display_name.c_str(), lock_path.c_str());

  // Japanese fonts and SDL's video take about as long to set up, and neither needs the other.
  // The game takes no composed text, so the locale's compose table need not be parsed
  // (10 ms of SDL's start); set before the font's thread starts, as it reads the environment.
  SDL_setenv("XCOMPOSEFILE", "/dev/null", 1);
  FontStart font;
  std::thread font_start([&font] { StartFont(font); });
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  bool video_started = SDL_Init(SDL_INIT_VIDEO) == 0;
  std::string video_error = SDL_GetError();
  state.sdl_started = video_started;
  if (video_started && !IsOnScreenDriver(SDL_GetCurrentVideoDriver())) {
    video_error = std::string("none could be opened, SDL fell back to its ") + SDL_GetCurrentVideoDriver() + " driver";
    video_started = false;
  }
  if (video_started) LogLine("video driver: %s", SDL_GetCurrentVideoDriver());
  const bool window_made = video_started && MakeHiddenWindow(video_error);
  // While the font is opened, and before the window is mapped: once it is, the window manager
  // keeps the X server from answering for 5-15 ms.
  const std::int64_t period_ns = window_made ? PrepareKeysAndPacing() : 0;
  font_start.join();
  state.ttf_started = font.ttf_started;

  if (!video_started) {
    LogLine("error: SDL_Init(SDL_INIT_VIDEO): %s", video_error.c_str());
    return FailStart(StartFailure::kNoDisplay, "no display: " + video_error);
  }
  if (!window_made) return FailStart(StartFailure::kOther, video_error);
  if (!font.opened) {
    if (!font.failed_call.empty()) LogLine("error: %s", font.failed_call.c_str());
    return FailStart(StartFailure::kNoFont, font.error);
  }
  LogLine("font: %s (face %d, %s)%s", font.face.file.c_str(), font.face.index, font.face.family.c_str(),
          font.face.needs_emboldening ? ", emboldened to weight 600" : "");

  // Shown only once the font is known to work, so a failed start-up shows no window.
  SDL_ShowWindow(state.window);
  SDL_RaiseWindow(state.window);
  SDL_DisableScreenSaver();
  state.frames.Start(state.start_ns, period_ns);

  state.drawn_since_clear.Clear();
  state.changed_since_present.Clear();
  state.repeat = FrameRepeat();
  state.window_needs_full_update = true;
  state.keys_may_have_changed = true;
  state.woke_ns = MonotonicNowNs();
  state.last_pump_ns = 0;
  state.run_finished = false;
  state.started = true;
  LogLine("started in %.1f ms", static_cast<double>(MonotonicNowNs() - state.start_ns) / 1e6);
  return 0;
}

StartFailure LastStartFailure() { return state.failure; }

const char* LastStartFailureReason() { return state.failure_reason.c_str(); }

int SetDrawTarget(int surface) {
  if (surface != kBackSurface) return -1;
  state.drawing_to_back = true;
  return 0;
}

int SetDefaultFontSize(int size) {
  if (!state.started) return 0;
  // The put-off draws' texts are about to be freed.
  CatchUpPutOffDrawing();
  if (!state.text.SetSize(size)) LogSdlError("TTF_SetFontSize");
  return 0;
}

int PresentFrame() {
  if (!state.started || state.window_gone) return -1;
  if (state.repeat.FallsShort()) CatchUpPutOffDrawing();
  // All of the frame put off: its picture is the last one's.
  const bool unchanged = state.repeat.putting_off() && !state.window_needs_full_update;
  state.repeat.Presented();
  if (WindowIsMinimized()) {
    state.frames.Break();
    return 0;
  }
  // The one look at the X connections this frame (input, window events, the last put's
  // completion) is the wait for the blank and the puts after it, or follows the timer's.
  const bool paced = state.frame_wait.pacing_started();
  state.woke_ns = state.frame_wait.Wait(unchanged, state.anything_drawn);
  state.frames.Shown(state.woke_ns, state.anything_drawn);
  // The time after a frame shown at once is no frame interval.
  if (!paced) state.frames.Break();
  ShowBackSurface();
  state.frame_wait.FinishLook();
  return 0;
}

int HandleWindowMessages() {
  if (!state.started || state.window_gone) return -1;
  ProcessEventsReadWithPresentation();
  bool held = false;
  while (!state.window_gone) {
    LookAtHolds();
    if (!state.hold.Held()) break;
    // A hold begins once the X server has the last frame: what the window shows then stays.
    if (!held) state.picture_and_keys.presenter().WaitUntilDrawn();
    state.hold.TellChange(LogHoldLine);
    held = true;
    // Between passes the back surface still holds the last picture, so whatever another window
    // uncovers shows it again; no step runs for it.
    if (state.window_needs_full_update && !WindowIsMinimized()) ShowBackSurface();
    WaitDuringHold();
    ProcessPendingEvents();
  }
  // A window closed during the hold has closed the log already: its hold gets no end line.
  state.hold.TellChange(LogHoldLine);
  if (held) state.frames.Break();
  return state.window_gone ? -1 : 0;
}

int ClearDrawSurface() {
  if (!state.started) return 0;
  if (!state.drawing_to_back) {
    if (SDL_Surface* surface = DrawingSurface()) {
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
      ShowDrawnDirectly(nullptr);
    }
    return 0;
  }
  if (!state.repeat.PutOffClear()) ClearBackSurface();
  return 0;
}

int GetKeySnapshot(std::uint8_t keys[256]) {
  if (!state.started) {
    std::memset(keys, 0, 256);
    return 0;
  }
  if (state.picture_and_keys.keys().TakeChanged()) state.keys_may_have_changed = true;
  if (state.keys_may_have_changed) {
    state.keys_may_have_changed = false;
    std::memset(state.key_snapshot, 0, sizeof state.key_snapshot);
    state.picture_and_keys.keys().MarkHeld(state.key_snapshot);
  }
  std::memcpy(keys, state.key_snapshot, 256);
  return 0;
}

void WaitUntilWindowDrawn() { state.picture_and_keys.presenter().WaitUntilDrawn(); }

int ShutdownPlatform() {
  // A failed start-up has closed the log and let the lock go already.
  if (state.started) FinishRun();
  ReleasePlatform();
  return 0;
}

ColorValue PackColor(int red, int green, int blue) {
  if (state.back == nullptr) {
    return (ColorValue{ClampColorComponent(red)} << 16) | (ColorValue{ClampColorComponent(green)} << 8) |
           ClampColorComponent(blue);
  }
  return SDL_MapRGB(state.back->format, ClampColorComponent(red), ClampColorComponent(green),
                    ClampColorComponent(blue));
}

int DrawFormattedText(int x, int y, ColorValue color, const char* format, ...) {
  DrawnText drawn;
  va_list arguments;
  va_start(arguments, format);
  const bool formatted = FormatDrawnText(drawn, format, arguments);
  va_end(arguments);
  if (!formatted) return -1;
  const std::string_view text(drawn.bytes, drawn.length);
  if (!state.started) return -1;
  SDL_Surface* target = DrawingSurface();
  if (target == nullptr) return -1;
  if (text.empty()) return 0;

  SDL_Color rgb{0, 0, 0, 255};
  SDL_GetRGB(color, target->format, &rgb.r, &rgb.g, &rgb.b);
  if (!state.drawing_to_back) {
    SDL_Surface* rendered = state.text.Render(text, rgb, target->format);
    if (rendered == nullptr) {
      LogSdlError("rendering text");
      return -1;
    }
    Area area;
    if (BlitText(rendered, x, y, target, area) != 0) return -1;
    if (area.w > 0 && area.h > 0) ShowDrawnDirectly(&area);
    return 0;
  }

  const TextRenderer::KeptText kept = state.text.Find(text, rgb, target->format);
  TextDraw draw{kept.id, x, y, kept.surface};
  if (kept.surface != nullptr && state.repeat.PutOff(draw)) return 0;
  CatchUpPutOffDrawing();
  if (draw.surface == nullptr) {
    draw.surface = state.text.Render(text, rgb, target->format);
    if (draw.surface == nullptr) {
      LogSdlError("rendering text");
      return -1;
    }
    draw.text_id = state.text.Find(text, rgb, target->format).id;
  }
  if (BlitTextToBack(draw) != 0) {
    state.repeat.Forget();
    return -1;
  }
  state.repeat.Drawn(draw);
  return 0;
}
