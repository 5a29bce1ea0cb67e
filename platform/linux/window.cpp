// The window and its events through SDL2, on its plain window surface: no renderer, since on X11
// the renderers go through GL for many times the CPU and memory, and the picture needs none.
// The X connection beside it puts the picture and hears the blank; SDL's pump, several system
// calls even when nothing came, runs only when SDL's socket had something, or at a floor.
#include <SDL.h>
#include <SDL_syswm.h>
#include <SDL_ttf.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cstring>
#include <string>

#include "backend.h"
#include "linux_backend.h"
#include "wayland_surface.h"

namespace {

constexpr const char* kTitle = "DxLib";
// SDL's pump also keeps the screen saver off and turns signals into a quit, so it runs at least
// this often even while the X server sends nothing.
constexpr std::int64_t kLongestPumpGapNs = 250'000'000;

struct Window {
  bool sdl_started = false;
  SDL_Window* window = nullptr;
  Uint32 window_id = 0;
  // SDL's Xlib connection and the X window, where SDL runs on X11.
  Display* display = nullptr;
  unsigned long x_window = 0;
  XConnection x;
  std::int64_t last_pump_ns = 0;
  bool sockets_polled = false;
  // The window manager has taken the keyboard: it moves or sizes the window, or shows its menu.
  bool grabbed = false;

  SDL_LogOutputFunction sdl_default_output = nullptr;
  void* sdl_default_output_data = nullptr;
};

Window state;

void LogSdlMessage(void*, int category, SDL_LogPriority priority, const char* message) {
  LogLine("SDL (category %d, priority %d): %s", category, static_cast<int>(priority), message);
}

// SDL's error, or a word that there is none: a failure is never logged without a reason.
std::string SdlError() {
  const char* error = SDL_GetError();
  return error != nullptr && *error != '\0' ? error : "SDL gave no reason";
}

// SDL falls back to drivers that show nothing when no display can be reached.
bool IsOnScreenDriver(const char* driver) {
  return std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

// The desktop's pixel size and the primary monitor's size, to the shared layer.
void NoteCurrentDisplayMode() {
  if (state.x.is_open() && !state.x.failed()) {
    const Box monitor = PrimaryMonitor(state.x);
    NoteDisplayMode(state.x.pixmap_format().bits_per_pixel, monitor.w, monitor.h);
    return;
  }
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) NoteDisplayMode(SDL_BYTESPERPIXEL(mode.format) * 8, mode.w, mode.h);
}

// Opens the X connection for the window, or says in Log.txt why SDL's window surface serves.
void OpenXConnection() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(state.window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    LogLine("drawing: SDL's window surface (the window is not an X11 one)");
    return;
  }
  state.display = info.info.x11.display;
  state.x_window = info.info.x11.window;
  // Moving, sizing and the window menu show only in focus events of the grab modes, which SDL
  // drops: its raw X events are read for them.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  std::string why_not;
  if (!state.x.Open(DisplayString(state.display), static_cast<xcb_window_t>(state.x_window), why_not)) {
    LogLine("drawing: SDL's window surface (%s)", why_not.c_str());
    return;
  }
  LogLine("drawing: X PutImage on window 0x%lx, GC 0x%x, depth %u at %u bits a pixel; requests up to %zu bytes",
          state.x_window, state.x.gc(), state.x.depth(), state.x.pixmap_format().bits_per_pixel,
          state.x.maximum_request_bytes());
  if (!state.x.has_blank()) LogLine("no vertical blank: %s", state.x.no_blank().c_str());
}

// Where the window manager takes the keyboard, and gives it back; true when the grab ended.
bool NoteGrab(const SDL_SysWMmsg& message) {
  if (message.subsystem != SDL_SYSWM_X11) return false;
  const XEvent& event = message.msg.x11.event;
  if (event.type != FocusIn && event.type != FocusOut) return false;
  const XFocusChangeEvent& focus = event.xfocus;
  // Pointer details tell of a pointer-root focus the window does not hold.
  if (focus.window != state.x_window || focus.detail == NotifyPointer || focus.detail == NotifyPointerRoot ||
      focus.detail == NotifyDetailNone) {
    return false;
  }
  const bool was_grabbed = state.grabbed;
  if (event.type == FocusOut && focus.mode == NotifyGrab) {
    state.grabbed = true;
  } else if (event.type == FocusIn) {
    // Focus given while the keyboard is grabbed (openbox's window cycling) reaches the window
    // only at the ungrab.
    state.grabbed = focus.mode == NotifyWhileGrabbed;
  }
  return was_grabbed && !state.grabbed;
}

void HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      NoteWindowClosed();
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_KEYMAPCHANGED:
      NoteKeyEvent(event);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.windowID != state.window_id) break;
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          NoteWindowClosed();
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          ForgetHeldKeys();
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          ReadHeldKeysAgain();
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          ForgetWindowSurface();
          NoteWindowExposed();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
          NoteWindowExposed();
          break;
        default:
          break;
      }
      break;
    case SDL_SYSWMEVENT:
      // SDL drops the focus events of a grab's end, so no focus gain reads the keys again: a
      // key let go during a drag would stay down.
      if (NoteGrab(*event.syswm.msg)) ReadHeldKeysAgain();
      break;
    default:
      break;
  }
}

void Pump() {
  state.last_pump_ns = MonotonicNowNs();
  SDL_PumpEvents();
  SDL_Event events[16];
  int count = 0;
  do {
    count = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < count; ++i) HandleEvent(events[i]);
  } while (count == 16);
  // The round trips of the events' handling may have read events that no poll of the socket
  // would then see.
  QueueSdlEvents();
}

// Pumps SDL where its socket had something, its queue holds events, or the floor is due; with
// no poll of SDL's socket to go by, always.
void PumpWhereDue(bool socket_polled) {
  const bool due = !socket_polled || state.display == nullptr || XEventsQueued(state.display, QueuedAlready) > 0 ||
                   SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) ||
                   MonotonicNowNs() - state.last_pump_ns >= kLongestPumpGapNs;
  if (due) Pump();
}

// What the events changed, to the shared layer.
void NoteChanges() {
  if (state.window == nullptr) return;
  const Uint32 flags = SDL_GetWindowFlags(state.window);
  const bool focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
  if (WaylandSurfaceOpen()) PumpWaylandFrames(focused);
  NoteHold(HoldCause::kMinimized, (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0 || WaylandSurfaceHidden());
  NoteHold(HoldCause::kInactive, !focused);
  NoteHold(HoldCause::kWindowManagerGrab, state.grabbed);
  XConnection* x = WorkingConnection();
  if (x != nullptr && x->TakeScreenChanged()) NoteCurrentDisplayMode();
}

}  // namespace

SDL_Window* GameWindow() { return state.window; }

XConnection* WorkingConnection() {
  if (!state.x.is_open()) return nullptr;
  if (!state.x.failed()) return &state.x;
  LogLine("%s: SDL's window surface, SDL's keys and the own timer from now on", state.x.failure().c_str());
  GiveKeysBackToSdl();
  state.x.Close();
  ForgetWindowSurface();
  NoteWindowExposed();
  return nullptr;
}

void NoteSocketsPolled() { state.sockets_polled = true; }

int SdlSocket() { return state.display == nullptr ? -1 : ConnectionNumber(state.display); }

Display* SdlDisplay() { return state.display; }

unsigned long GameXWindow() { return state.x_window; }

void QueueSdlEvents() {
  if (state.display != nullptr) XEventsQueued(state.display, QueuedAfterReading);
}

StartFailure OpenWindow(std::string& error) {
  SDL_version linked;
  SDL_GetVersion(&linked);
  const SDL_version* ttf = TTF_Linked_Version();
  LogLine("SDL %d.%d.%d, SDL_ttf %d.%d.%d", linked.major, linked.minor, linked.patch, ttf->major, ttf->minor,
          ttf->patch);
  state.sdl_default_output = nullptr;
  SDL_LogGetOutputFunction(&state.sdl_default_output, &state.sdl_default_output_data);
  SDL_LogSetOutputFunction(LogSdlMessage, nullptr);

  // The game takes no composed text, so the locale's compose table need not be parsed (10 ms of
  // SDL's start); set before the font's thread starts, as that reads the environment too.
  SDL_setenv("XCOMPOSEFILE", "/dev/null", 1);
  // Japanese fonts and SDL's video take about as long to set up, and neither needs the other.
  BeginFontStart();
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  state.sdl_started = SDL_Init(SDL_INIT_VIDEO) == 0;
  if (!state.sdl_started) {
    error = "no display: " + SdlError();
    LogLine("error: SDL_Init(SDL_INIT_VIDEO): %s", SdlError().c_str());
    return StartFailure::kNoDisplay;
  }
  if (!IsOnScreenDriver(SDL_GetCurrentVideoDriver())) {
    error = std::string("no display: none could be opened, SDL fell back to its ") + SDL_GetCurrentVideoDriver() +
            " driver";
    return StartFailure::kNoDisplay;
  }
  LogLine("video driver: %s", SDL_GetCurrentVideoDriver());
  state.window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kAreaWidth, kAreaHeight,
                                  SDL_WINDOW_HIDDEN);
  if (state.window == nullptr) {
    error = "cannot open the window: " + SdlError();
    return StartFailure::kOther;
  }
  state.window_id = SDL_GetWindowID(state.window);
  if (std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0) {
    // SDL's Wayland driver has no window surface to draw on.
    if (!OpenWaylandSurface(state.window, error)) return StartFailure::kOther;
  } else {
    OpenXConnection();
  }
  if (!state.x.is_open() && !WaylandSurfaceOpen() && SDL_GetWindowSurface(state.window) == nullptr) {
    error = "cannot draw into the window: SDL_GetWindowSurface: " + SdlError();
    return StartFailure::kOther;
  }
  // Letter keys must arrive as plain key presses, not as input method text.
  SDL_StopTextInput();
  // While the font is opened, and before the window is mapped: once it is, the window manager
  // keeps the X server from answering for 5-15 ms.
  if (state.x.is_open()) PlaceWindow(state.x, PrimaryMonitor(state.x));
  // After the placement, which selects events of its own on the X connection for a while.
  OpenKeys();
  NoteCurrentDisplayMode();
  if (!EndFontStart(error)) return StartFailure::kNoFont;
  return StartFailure::kNone;
}

void ShowWindow() {
  SDL_ShowWindow(state.window);
  if (WaylandSurfaceOpen()) FixWaylandWindowSize(state.window);
  SDL_RaiseWindow(state.window);
  SDL_DisableScreenSaver();
  state.last_pump_ns = MonotonicNowNs();
}

void CloseWindow() {
  // Its puts and blanks are the window's, which goes now.
  state.x.Close();
  CloseWaylandSurface();
  ForgetWindowSurface();
  if (state.window != nullptr) SDL_DestroyWindow(state.window);
  state.window = nullptr;
  state.display = nullptr;
  state.x_window = 0;
  state.grabbed = false;
  CloseFont();
  if (state.sdl_started) SDL_Quit();
  state.sdl_started = false;
  if (state.sdl_default_output != nullptr) {
    SDL_LogSetOutputFunction(state.sdl_default_output, state.sdl_default_output_data);
  }
  state.sdl_default_output = nullptr;
}

void PumpEvents() {
  XConnection* x = WorkingConnection();
  bool polled = state.sockets_polled;
  state.sockets_polled = false;
  if (x != nullptr && !polled) {
    if (x->Poll(SdlSocket(), 0)) QueueSdlEvents();
    polled = true;
  }
  PumpWhereDue(x != nullptr && polled);
  NoteChanges();
}

void WaitForEvents(int timeout_ms) {
  const std::int64_t until = MonotonicNowNs() + std::int64_t{timeout_ms} * 1'000'000;
  state.sockets_polled = false;
  if (XConnection* x = WorkingConnection()) {
    if (x->Poll(SdlSocket(), until)) QueueSdlEvents();
    PumpWhereDue(true);
  } else if (state.display != nullptr) {
    // Not SDL_WaitEventTimeout: that leaves SDL ready to send a wake-up message to the window it
    // waited on, and once that window is closed, the message ends the process with an X error.
    pollfd socket{SdlSocket(), POLLIN, 0};
    const timespec wait{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1'000'000};
    if (ppoll(&socket, 1, &wait, nullptr) > 0) QueueSdlEvents();
    PumpWhereDue(true);
  } else {
    SDL_Delay(static_cast<Uint32>(timeout_ms));
    Pump();
  }
  NoteChanges();
}
