// The window and its messages: one window of our own class, the causes that hold the game, the
// display's mode, the close, and the keys from key messages.
#include "win32_backend.h"
// After windows.h, which they build on.
#include <imm.h>
#include <wtsapi32.h>

#include <cstdint>
#include <string>

#include "backend.h"
#include "key_codes.h"

namespace {

constexpr wchar_t kTitle[] = L"DxLib";
constexpr wchar_t kClassName[] = L"porukami";
// After an activation the keys held are read at each snapshot up to the first after a key message,
// for this long at most. Windows knows them at once; Wine learns of keys held before its X window
// had the focus only when the focus comes, some time after the activation and before any key
// message.
constexpr std::int64_t kReadHeldKeysNs = 5'000'000'000;

// Session lock notices, from wtsapi32.dll, which is loaded only for them.
struct SessionNotices {
  HMODULE library = nullptr;
  decltype(&WTSUnRegisterSessionNotification) unregister = nullptr;
  bool registered = false;
};

struct Window {
  HINSTANCE instance = nullptr;
  bool class_registered = false;
  HWND window = nullptr;
  // The window is being destroyed by CloseWindow, not by the system.
  bool closing = false;
  // A message told the shared layer something since WaitForEvents began.
  bool noted = false;
  SessionNotices session;
  bool display_held = false;

  KeyboardState keyboard;
  // Until then the keys held are read at each snapshot: the window became active. The snapshot
  // after a key message is the last.
  std::int64_t read_held_keys_until_ns = 0;
  bool key_message_came = false;
};

Window state;

void Hold(HoldCause cause, bool on) {
  NoteHold(cause, on);
  state.noted = true;
}

void Closed() {
  NoteWindowClosed();
  state.noted = true;
}

// The display may be kept on only while the player looks at the game.
void HoldDisplay(bool hold) {
  if (hold == state.display_held) return;
  SetThreadExecutionState(hold ? ES_CONTINUOUS | ES_DISPLAY_REQUIRED : ES_CONTINUOUS);
  state.display_held = hold;
}

// Win+L need not deactivate the window, so the lock is heard of from the session itself.
void RegisterSessionNotices() {
  SessionNotices& session = state.session;
  session.library = LoadLibraryExW(L"wtsapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const auto register_notices =
      LoadFunction<decltype(&WTSRegisterSessionNotification)>(session.library, "WTSRegisterSessionNotification");
  session.unregister =
      LoadFunction<decltype(&WTSUnRegisterSessionNotification)>(session.library, "WTSUnRegisterSessionNotification");
  session.registered = register_notices != nullptr && session.unregister != nullptr &&
                       register_notices(state.window, NOTIFY_FOR_THIS_SESSION);
  if (session.registered) {
    LogLine("session lock notices: on");
  } else {
    LogLine("session lock notices: not to be had (error %lu): a locked session holds only if it deactivates the window",
            GetLastError());
  }
}

bool AsyncKeyDown(unsigned virtual_key) { return (GetAsyncKeyState(static_cast<int>(virtual_key)) & 0x8000) != 0; }

// Takes the keys that are down now into the snapshot, as if their key-down messages had come.
void ReadHeldKeys() {
  for (unsigned virtual_key = 1; virtual_key < 256; ++virtual_key) {
    // Shift, Ctrl and Alt are read as their left and right keys.
    if (virtual_key == VK_SHIFT || virtual_key == VK_CONTROL || virtual_key == VK_MENU) continue;
    // Under Wine each look at a key reads the X connection, so keys this keyboard lacks are not
    // looked at.
    const UINT scan = MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC_EX);
    if ((scan & 0xFF) == 0) continue;  // a mouse button, or no key of this keyboard
    if (!AsyncKeyDown(virtual_key)) continue;
    const bool extended = (scan & 0xFF00) == 0xE000 || (scan & 0xFF00) == 0xE100;
    state.keyboard.KeyDown(virtual_key, ((scan & 0xFF) << 16) | (extended ? 1u << 24 : 0) | 1);
  }
}

void KeyMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  auto key_data = static_cast<std::uint32_t>(lparam);
  if (((key_data >> 16) & 0xFF) == 0) {
    // Injected keys may come without a scan code.
    key_data |= (MapVirtualKeyW(static_cast<UINT>(wparam), MAPVK_VK_TO_VSC) & 0xFF) << 16;
  }
  state.key_message_came = true;
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
    state.keyboard.KeyDown(static_cast<unsigned>(wparam), key_data);
  } else {
    state.keyboard.KeyUp(static_cast<unsigned>(wparam), key_data);
  }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ACTIVATE: {
      const bool active = LOWORD(wparam) != WA_INACTIVE;
      Hold(HoldCause::kInactive, !active);
      // A key held as the window comes to the front sends nothing until it repeats.
      state.read_held_keys_until_ns = active ? MonotonicNowNs() + kReadHeldKeysNs : 0;
      state.key_message_came = false;
      if (!active) state.keyboard.ReleaseAll();
      HoldDisplay(active);
      break;
    }
    case WM_KILLFOCUS:
      state.keyboard.ReleaseAll();
      break;
    case WM_SIZE:
      Hold(HoldCause::kMinimized, wparam == SIZE_MINIMIZED);
      break;
    case WM_ENTERSIZEMOVE:
    case WM_EXITSIZEMOVE:
      Hold(HoldCause::kMoveOrSize, message == WM_ENTERSIZEMOVE);
      break;
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
      Hold(HoldCause::kMenuLoop, message == WM_ENTERMENULOOP);
      break;
    case WM_WTSSESSION_CHANGE:
      if (wparam == WTS_SESSION_LOCK || wparam == WTS_SESSION_UNLOCK) {
        Hold(HoldCause::kSessionLocked, wparam == WTS_SESSION_LOCK);
      }
      break;
    case WM_GETDPISCALEDSIZE: {
      // The size Windows is to suggest for the new DPI: the drawing area stays 640x480 pixels.
      const RECT outer = OuterRect(static_cast<UINT>(wparam));
      auto* size = reinterpret_cast<SIZE*>(lparam);
      size->cx = outer.right - outer.left;
      size->cy = outer.bottom - outer.top;
      return TRUE;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      const RECT outer = OuterRect(HIWORD(wparam));
      SetWindowPos(window, nullptr, suggested->left, suggested->top, outer.right - outer.left, outer.bottom - outer.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      LogLine("DPI changed to %u: window %ldx%ld", HIWORD(wparam), outer.right - outer.left, outer.bottom - outer.top);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
      KeyMessage(message, wparam, lparam);
      return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      KeyMessage(message, wparam, lparam);
      // Alt+F4 and Alt+Space are the system's.
      break;
    case WM_SYSCHAR:
      // Alt with a letter or Enter means nothing here; Alt+Space opens the window menu.
      if (wparam == ' ') break;
      return 0;
    case WM_SYSCOMMAND:
      switch (wparam & 0xFFF0) {
        // No screen saver or display power saving while the game runs, no maximizing or
        // sizing of a fixed window.
        case SC_SCREENSAVE:
        case SC_MONITORPOWER:
        case SC_MAXIMIZE:
        case SC_SIZE:
          return 0;
        default:
          break;
      }
      break;
    case WM_DISPLAYCHANGE: {
      const int bits = static_cast<int>(wparam);
      const int width = LOWORD(lparam);
      const int height = HIWORD(lparam);
      LogLine("display changed to %dx%d at %d bits per pixel", width, height, bits);
      ForgetMonitor();
      NoteDisplayMode(bits, width, height);
      state.noted = true;
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintWindow(window);
      return 0;
    case WM_CLOSE:
      // The shared layer closes the window once it has heard of it.
      Closed();
      return 0;
    case WM_DESTROY:
      // The notices are tied to the window.
      if (state.session.registered) state.session.unregister(window);
      state.session.registered = false;
      if (!state.closing) Closed();
      state.window = nullptr;
      state.keyboard.ReleaseAll();
      HoldDisplay(false);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Logs the system, and refuses a desktop the window cannot be shown on, with `error` set.
StartFailure LookAtDesktop(std::string& error) {
  using WineVersion = const char*(__cdecl*)();
  const auto wine_version = LoadFunction<WineVersion>(GetModuleHandleW(L"ntdll.dll"), "wine_get_version");
  LogLine("Win32 and GDI%s%s, code page %u", wine_version != nullptr ? ", under Wine " : "",
          wine_version != nullptr ? wine_version() : "", GetACP());
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) {
    error = "no display: cannot reach the desktop";
    return StartFailure::kNoDisplay;
  }
  const int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  LogLine("desktop: %dx%d at %d bits per pixel, %d dpi", width, height, bits, GetDeviceCaps(screen, LOGPIXELSX));
  ReleaseDC(nullptr, screen);
  if (bits == 24) {
    error = "the desktop runs at 24 bits per pixel, which the window cannot use";
    return StartFailure::kOther;
  }
  NoteDisplayMode(bits, width, height);
  return StartFailure::kNone;
}

// Opens the window unshown at the primary screen's centre; false with `error` set.
bool MakeHiddenWindow(std::string& error) {
  state.instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = state.instance;
  window_class.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  window_class.hIconSm = LoadIconW(nullptr, IDI_APPLICATION);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = kClassName;
  if (RegisterClassExW(&window_class) == 0) {
    error = "cannot register the window class (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  state.class_registered = true;

  // Made at the primary screen's corner, so that it has that screen's DPI, and then placed.
  state.window = CreateWindowExW(kWindowExStyle, kClassName, kTitle, kWindowStyle, 0, 0, kAreaWidth, kAreaHeight,
                                 nullptr, nullptr, state.instance, nullptr);
  if (state.window == nullptr) {
    error = "no display: cannot open the window (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  const RECT outer = OuterRect(WindowDpi(state.window));
  const int outer_width = outer.right - outer.left;
  const int outer_height = outer.bottom - outer.top;
  // The drawing area's corner at half the difference between screen and outer size.
  const int area_x = (GetSystemMetrics(SM_CXSCREEN) - outer_width) / 2;
  const int area_y = (GetSystemMetrics(SM_CYSCREEN) - outer_height) / 2;
  SetWindowPos(state.window, nullptr, area_x + outer.left, area_y + outer.top, outer_width, outer_height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // Letter keys must arrive as plain key presses, not as input method text.
  ImmAssociateContext(state.window, nullptr);
  return true;
}

}  // namespace

StartFailure OpenWindow(std::string& error) {
  const StartFailure desktop = LookAtDesktop(error);
  if (desktop != StartFailure::kNone) return desktop;
  if (!MakeHiddenWindow(error)) return state.window == nullptr ? StartFailure::kNoDisplay : StartFailure::kOther;
  // The manifest asks for per-monitor awareness.
  LogLine("DPI awareness: %s; the window at %u dpi", DpiAwarenessText(), WindowDpi(state.window));
  OpenPicture(state.window);
  if (!OpenGlyphs(error)) return StartFailure::kOther;
  RegisterSessionNotices();
  return StartFailure::kNone;
}

void ShowWindow() {
  ::ShowWindow(state.window, SW_SHOWNORMAL);
  SetForegroundWindow(state.window);
  UpdateWindow(state.window);
  // Until it is activated, should that come later.
  const bool active = GetForegroundWindow() == state.window;
  if (!active) NoteHold(HoldCause::kInactive, true);
  HoldDisplay(active);
  RECT outer{};
  POINT area{0, 0};
  GetWindowRect(state.window, &outer);
  ClientToScreen(state.window, &area);
  LogLine("window: %ldx%ld at (%ld, %ld), drawing area at (%ld, %ld)", outer.right - outer.left,
          outer.bottom - outer.top, outer.left, outer.top, area.x, area.y);
  DisconnectStderr();
}

void CloseWindow() {
  if (state.window != nullptr) {
    state.closing = true;
    DestroyWindow(state.window);
  }
  ClosePicture();
  CloseGlyphs();
  if (state.session.library != nullptr) FreeLibrary(state.session.library);
  if (state.class_registered) UnregisterClassW(kClassName, state.instance);
  HoldDisplay(false);
  state = Window{};
}

void PumpEvents() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      Closed();
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Back at once only for a message that told the shared layer something: under Wine every look
// into the queue is a round trip to the server, so a wait that ends without a message looks at
// nothing, and one woken for nothing waits on for the rest of the time.
void WaitForEvents(int timeout_ms) {
  const std::int64_t deadline_ns = MonotonicNowNs() + std::int64_t{timeout_ms} * 1'000'000;
  state.noted = false;
  for (;;) {
    const std::int64_t left_ns = deadline_ns - MonotonicNowNs();
    if (left_ns <= 0) return;
    const auto left_ms = static_cast<DWORD>((left_ns + 999'999) / 1'000'000);
    // A wait that fails would otherwise spin to the deadline.
    if (MsgWaitForMultipleObjectsEx(0, nullptr, left_ms, QS_ALLINPUT, 0) != WAIT_OBJECT_0) return;
    PumpEvents();
    if (state.noted) return;
  }
}

void ReadKeys(std::uint8_t keys[256]) {
  if (MonotonicNowNs() < state.read_held_keys_until_ns) {
    ReadHeldKeys();
    if (state.key_message_came) state.read_held_keys_until_ns = 0;
  }
  // The system's move and menu loops take the key-up messages that come while they run.
  state.keyboard.ReleaseKeysUp(AsyncKeyDown);
  std::uint8_t down[256];
  state.keyboard.CopyTo(down);
  for (int code = 0; code < 256; ++code) {
    if (down[code] != 0) keys[code] = 1;
  }
}
