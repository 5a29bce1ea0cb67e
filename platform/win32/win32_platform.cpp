// The platform operations on Win32 and GDI: one window of our own class, a DIB section as the
// back surface, GDI text, key messages for the keyboard, the monitor's vertical blank, and the
// monotonic clock, the log file and the single-instance lock of Windows.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which they build on.
#include <fcntl.h>
#include <imm.h>
#include <io.h>
#include <mmsystem.h>
#include <wtsapi32.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "area_list.h"
#include "clock.h"
#include "color_component.h"
#include "cp932.h"
#include "display_mode.h"
#include "face_choice.h"
#include "frame_record.h"
#include "instance_lock_result.h"
#include "key_codes.h"
#include "monitor_vblank.h"
#include "pixel_rows.h"
#include "platform.h"
#include "platform_log.h"
#include "refresh_rate.h"
#include "run_order.h"
#include "text_format.h"
#include "text_top.h"
#include "vblank_pacer.h"
#include "window_hold.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002  // Windows 10 1803 on; older ones refuse it
#endif

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr wchar_t kTitle[] = L"DxLib";
constexpr wchar_t kClassName[] = L"porukami";
// Per session: a kernel object, so simultaneous starts agree, and it is abandoned on a crash.
constexpr wchar_t kMutexName[] = L"Local\\porukami-single-instance";
// "ＭＳ ゴシック", written out so that the source's encoding does not matter.
constexpr wchar_t kFaceName[] = L"\xFF2D\xFF33 \x30B4\x30B7\x30C3\x30AF";
// The title's kana ("ポルカミ", "キーでスタート"), which the face must have.
constexpr wchar_t kTitleKana[] = L"\x30DD\x30EB\x30AB\x30DF\x30AD\x30FC\x3067\x30B9\x30BF\x30FC\x30C8";
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = WS_EX_CLIENTEDGE;
constexpr int kStartFontSize = 16;
constexpr DWORD kInactivePollMs = 25;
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

// A 640x480 32-bit top-down DIB section with its memory DC.
struct Surface {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old_bitmap = nullptr;
  std::uint32_t* pixels = nullptr;
};

struct PlatformState {
  bool windowed = true;
  StartFailure failure = StartFailure::kNone;
  std::string failure_reason;

  HANDLE instance_mutex = nullptr;
  HINSTANCE instance = nullptr;
  bool class_registered = false;
  bool started = false;
  HWND window = nullptr;
  bool window_gone = false;

  // What is drawn, and a copy of what the window shows: WM_PAINT repaints from it, and a
  // presentation sends only the areas in which the two differ.
  Surface back;
  Surface shown;
  bool drawing_to_back = false;
  // Back-surface areas that may hold something other than black.
  AreaList drawn_since_clear;
  // Back-surface areas that may differ from what the window shows.
  AreaList changed_since_present;

  HFONT font = nullptr;
  HGDIOBJ old_back_font = nullptr;
  HGDIOBJ old_shown_font = nullptr;
  int font_size = 0;
  BYTE charset = DEFAULT_CHARSET;
  // The face the font is made from, chosen once.
  std::wstring face_name;
  int cell_height = 0;
  // Room left and right of a text's advance box for glyphs that reach past it.
  int ink_margin = 0;

  KeyboardState keyboard;
  // Until then the keys held are read at each snapshot: the window became active. The snapshot
  // after a key message is the last.
  std::int64_t read_held_keys_until_ns = 0;
  bool key_message_came = false;
  WindowHold hold;
  SessionNotices session;
  int display_bits = 0;
  bool display_held = false;

  MonitorVblank vblank;
  VblankPacer pacer{1'000'000'000 / kFallbackRefreshHz, false};
  FrameRecord frames;
  std::int64_t start_ns = 0;
  bool anything_drawn = false;
  // The frame statistics are in Log.txt and the lock is released.
  bool run_finished = false;
};

PlatformState state;

HANDLE sleep_timer = nullptr;
bool timer_period_raised = false;

std::string ToUtf8(const wchar_t* text) {
  char buffer[256];
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
  return length > 0 ? std::string(buffer) : std::string("?");
}

void LogWin32Error(const char* what) { LogLine("error: %s: error %lu", what, GetLastError()); }

// A function of a system DLL that older systems lack, or null.
template <typename Function>
Function LoadFunction(HMODULE module, const char* name) {
  return module != nullptr ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                           : nullptr;
}

HMODULE User32() { return GetModuleHandleW(L"user32.dll"); }

void ReleaseSingleInstanceLock() {
  if (state.instance_mutex == nullptr) return;
  ReleaseMutex(state.instance_mutex);
  CloseHandle(state.instance_mutex);
  state.instance_mutex = nullptr;
}

InstanceLockResult TakeSingleInstanceLock(std::string& error) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
  if (mutex == nullptr) {
    error = "cannot make the single-instance lock (error " + std::to_string(GetLastError()) + ")";
    return InstanceLockResult::kUnavailable;
  }
  // Owning it, not its existence, is the lock: a copy that just looked at it leaves it existing
  // for a moment, and a crashed copy leaves it abandoned, which is as good as free.
  switch (WaitForSingleObject(mutex, 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
      state.instance_mutex = mutex;
      return InstanceLockResult::kTaken;
    case WAIT_TIMEOUT:
      CloseHandle(mutex);
      return InstanceLockResult::kHeldByAnotherCopy;
    default:
      error = "cannot take the single-instance lock (error " + std::to_string(GetLastError()) + ")";
      CloseHandle(mutex);
      return InstanceLockResult::kUnavailable;
  }
}

// A GUI program has no stderr of its own; the reason for a failed start-up goes to the console
// of whoever started it, where there is one.
void ConnectStderr() {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  std::FILE* reopened = nullptr;
  freopen_s(&reopened, "CONOUT$", "w", stderr);
}

void ReleaseSurface(Surface& surface) {
  if (surface.dc != nullptr) {
    if (surface.old_bitmap != nullptr) SelectObject(surface.dc, surface.old_bitmap);
    DeleteDC(surface.dc);
  }
  if (surface.bitmap != nullptr) DeleteObject(surface.bitmap);
  surface = Surface{};
}

bool MakeSurface(Surface& surface) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kWidth;
  info.bmiHeader.biHeight = -kHeight;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  surface.dc = CreateCompatibleDC(nullptr);
  if (surface.dc == nullptr) return false;
  void* pixels = nullptr;
  // The section's pages are zero, so black, until written.
  surface.bitmap = CreateDIBSection(surface.dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (surface.bitmap == nullptr) return false;
  surface.pixels = static_cast<std::uint32_t*>(pixels);
  surface.old_bitmap = SelectObject(surface.dc, surface.bitmap);
  SetBkMode(surface.dc, TRANSPARENT);
  return true;
}

void ReleaseFont() {
  if (state.font == nullptr) return;
  if (state.back.dc != nullptr && state.old_back_font != nullptr) SelectObject(state.back.dc, state.old_back_font);
  if (state.shown.dc != nullptr && state.old_shown_font != nullptr) SelectObject(state.shown.dc, state.old_shown_font);
  DeleteObject(state.font);
  state.font = nullptr;
  state.old_back_font = nullptr;
  state.old_shown_font = nullptr;
}

// On Korean and Chinese systems the font mapper is asked for that system's CJK faces.
BYTE CjkCharset() {
  switch (GetACP()) {
    case 936:
      return GB2312_CHARSET;
    case 949:
      return HANGUL_CHARSET;
    case 950:
      return CHINESEBIG5_CHARSET;
    default:
      return SHIFTJIS_CHARSET;
  }
}

HFONT CreateDefaultFont(int size, const wchar_t* face) {
  return CreateFontW(-size, 0, 0, 0, 600, FALSE, FALSE, FALSE, state.charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     NONANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, face);
}

// What the font mapper gives for `name`: the face, whether it has the title's kana, its pitch.
FaceCheck CheckFace(const std::wstring& name) {
  FaceCheck got;
  HFONT font = CreateDefaultFont(kStartFontSize, name.c_str());
  if (font == nullptr) return got;
  HDC dc = state.back.dc;
  HGDIOBJ old_font = SelectObject(dc, font);
  wchar_t face[LF_FACESIZE] = L"";
  GetTextFaceW(dc, LF_FACESIZE, face);
  got.face = face;
  constexpr int kKanaCount = static_cast<int>(std::size(kTitleKana)) - 1;
  WORD glyphs[kKanaCount];
  got.has_glyphs = GetGlyphIndicesW(dc, kTitleKana, kKanaCount, glyphs, GGI_MARK_NONEXISTING_GLYPHS) == kKanaCount;
  for (WORD glyph : glyphs) got.has_glyphs = got.has_glyphs && glyph != 0xFFFF;
  TEXTMETRICW metrics{};
  // TMPF_FIXED_PITCH set means a variable pitch.
  got.fixed_pitch = GetTextMetricsW(dc, &metrics) && (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;
  SelectObject(dc, old_font);
  DeleteObject(font);
  return got;
}

int CALLBACK ListFace(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD, LPARAM faces_pointer) {
  auto& faces = *reinterpret_cast<std::vector<ListedFace>*>(faces_pointer);
  const std::wstring name = font->lfFaceName;
  // "@" names the same faces for vertical writing; a face comes once for each of its scripts.
  if (name.empty() || name[0] == L'@') return 1;
  for (const ListedFace& listed : faces) {
    if (listed.name == name) return 1;
  }
  faces.push_back(ListedFace{name, (metrics->tmPitchAndFamily & TMPF_FIXED_PITCH) == 0});
  return 1;
}

// The faces the system has for the character set asked for.
std::vector<ListedFace> ListFaces() {
  std::vector<ListedFace> faces;
  LOGFONTW wanted{};
  wanted.lfCharSet = state.charset;
  EnumFontFamiliesExW(state.back.dc, &wanted, ListFace, reinterpret_cast<LPARAM>(&faces), 0);
  return faces;
}

void ChooseFontFace() {
  state.charset = CjkCharset();
  const FaceChoice choice = ChooseFace(
      kFaceName, CheckFace, ListFaces, [](FaceStep step, const std::wstring& name, const FaceCheck& got, bool taken) {
        LogLine("font face: trying %s, \"%s\": got %s, %s the title's kana, %s pitch%s", FaceStepText(step),
                ToUtf8(name.c_str()).c_str(), ToUtf8(got.face.c_str()).c_str(), got.has_glyphs ? "with" : "without",
                got.fixed_pitch ? "fixed" : "variable", taken ? ": taken" : "");
      });
  if (!choice.passed) LogLine("font face: no face has the title's kana; the mapper's answer stays");
  state.face_name = choice.name;
}

// Makes the default font `size` pixels high (without leading) and selects it; false on failure.
bool MakeFont(int size) {
  if (state.face_name.empty()) ChooseFontFace();
  const BYTE charset = state.charset;
  HFONT font = CreateDefaultFont(size, state.face_name.c_str());
  if (font == nullptr) {
    LogWin32Error("CreateFontW");
    return false;
  }
  ReleaseFont();
  state.font = font;
  state.old_back_font = SelectObject(state.back.dc, font);
  state.old_shown_font = SelectObject(state.shown.dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(state.back.dc, &metrics);
  wchar_t face[LF_FACESIZE] = L"";
  GetTextFaceW(state.back.dc, LF_FACESIZE, face);
  state.font_size = size;
  state.cell_height = metrics.tmHeight > 0 ? metrics.tmHeight : size;
  state.ink_margin = size / 4 + metrics.tmOverhang;
  LogLine(
      "font: %s at %d px (asked for \"%s\", charset %d, weight 600, fixed pitch, no smoothing): height %ld, "
      "ascent %ld, descent %ld, internal leading %ld, average width %ld, max width %ld, weight %ld, overhang %ld, "
      "charset %d",
      ToUtf8(face).c_str(), size, ToUtf8(state.face_name.c_str()).c_str(), charset, metrics.tmHeight, metrics.tmAscent,
      metrics.tmDescent, metrics.tmInternalLeading, metrics.tmAveCharWidth, metrics.tmMaxCharWidth, metrics.tmWeight,
      metrics.tmOverhang, metrics.tmCharSet);
  return true;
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

// Before the window goes: the notices are tied to it.
void UnregisterSessionNotices() {
  if (state.session.registered) state.session.unregister(state.window);
  state.session.registered = false;
}

void ReleasePlatform() {
  ReleaseFont();
  ReleaseSurface(state.back);
  ReleaseSurface(state.shown);
  if (state.window != nullptr) DestroyWindow(state.window);
  state.window = nullptr;
  if (state.session.library != nullptr) FreeLibrary(state.session.library);
  state.session = SessionNotices{};
  state.vblank.Forget();
  if (state.class_registered) UnregisterClassW(kClassName, state.instance);
  state.class_registered = false;
  if (state.display_held) SetThreadExecutionState(ES_CONTINUOUS);
  state.display_held = false;
  state.started = false;
}

constexpr RunEndSteps kRunEndSteps{ReleasePlatform, ClosePlatformLog, ReleaseSingleInstanceLock};

int FailStart(StartFailure failure, const std::string& reason) {
  state.failure = failure;
  state.failure_reason = reason;
  EndFailedStart(kRunEndSteps, reason.c_str());
  ConnectStderr();
  return -1;
}

void LogRunStatistics() {
  char pacing[96];
  std::snprintf(pacing, sizeof pacing,
                state.pacer.pacing() == VblankPacer::Pacing::kVblank ? "vertical blank, %.3f ms a refresh"
                                                                     : "own timer, %.3f ms per frame",
                static_cast<double>(state.pacer.period_ns()) / 1e6);
  state.frames.Log(pacing);
}

void FinishRun() {
  if (state.run_finished) return;
  state.run_finished = true;
  EndRun(kRunEndSteps, LogRunStatistics);
}

// The display may be kept on only while the player looks at the game.
void HoldDisplay(bool hold) {
  if (hold == state.display_held) return;
  SetThreadExecutionState(hold ? ES_CONTINUOUS | ES_DISPLAY_REQUIRED : ES_CONTINUOUS);
  state.display_held = hold;
}

// Tells Log.txt of each hold that ends and begins, so that the log shows when the game stood still.
void TellHoldChange() { state.hold.TellChange(LogHoldLine); }

// The window's outer rectangle, relative to its drawing area, for a 640x480 drawing area at `dpi`.
RECT OuterRect(UINT dpi) {
  using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  // Windows 10 1607 on.
  static const auto adjust_for_dpi = LoadFunction<AdjustForDpi>(User32(), "AdjustWindowRectExForDpi");
  RECT outer{0, 0, kWidth, kHeight};
  if (adjust_for_dpi == nullptr || !adjust_for_dpi(&outer, kStyle, FALSE, kExStyle, dpi)) {
    outer = RECT{0, 0, kWidth, kHeight};
    AdjustWindowRectEx(&outer, kStyle, FALSE, kExStyle);
  }
  return outer;
}

UINT WindowDpi() {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  static const auto get_dpi = LoadFunction<GetDpiForWindowFunction>(User32(), "GetDpiForWindow");
  const UINT dpi = get_dpi != nullptr ? get_dpi(state.window) : 0;
  return dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

const char* DpiAwareness() {
  using GetContext = DPI_AWARENESS_CONTEXT(WINAPI*)();
  using ContextsEqual = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);
  using AwarenessOf = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
  const auto get_context = LoadFunction<GetContext>(User32(), "GetThreadDpiAwarenessContext");
  const auto equal = LoadFunction<ContextsEqual>(User32(), "AreDpiAwarenessContextsEqual");
  const auto awareness_of = LoadFunction<AwarenessOf>(User32(), "GetAwarenessFromDpiAwarenessContext");
  if (get_context == nullptr || equal == nullptr || awareness_of == nullptr) {
    return IsProcessDPIAware() ? "system (no per-monitor awareness before Windows 10 1607)" : "unaware";
  }
  const DPI_AWARENESS_CONTEXT context = get_context();
  if (equal(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return "per-monitor v2";
  switch (awareness_of(context)) {
    case DPI_AWARENESS_PER_MONITOR_AWARE:
      return "per-monitor (v1)";
    case DPI_AWARENESS_SYSTEM_AWARE:
      return "system";
    case DPI_AWARENESS_UNAWARE:
      return "unaware";
    default:
      return "unknown";
  }
}

void Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (dc != nullptr && state.shown.dc != nullptr) {
    GdiFlush();
    const RECT& area = paint.rcPaint;
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, state.shown.dc, area.left, area.top,
           SRCCOPY);
  }
  EndPaint(window, &paint);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ACTIVATE: {
      const bool active = LOWORD(wparam) != WA_INACTIVE;
      state.hold.Set(HoldCause::kInactive, !active);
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
      state.hold.Set(HoldCause::kMinimized, wparam == SIZE_MINIMIZED);
      break;
    case WM_ENTERSIZEMOVE:
    case WM_EXITSIZEMOVE:
      state.hold.Set(HoldCause::kMoveOrSize, message == WM_ENTERSIZEMOVE);
      break;
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
      state.hold.Set(HoldCause::kMenuLoop, message == WM_ENTERMENULOOP);
      break;
    case WM_WTSSESSION_CHANGE:
      if (wparam == WTS_SESSION_LOCK || wparam == WTS_SESSION_UNLOCK) {
        state.hold.Set(HoldCause::kSessionLocked, wparam == WTS_SESSION_LOCK);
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
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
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
      // Alt+F4 and Alt+Space are the system's.
      if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) break;
      return 0;
    }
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
      // The monitor's adapter and refresh rate are looked up again.
      state.vblank.Forget();
      const bool ends = DisplayModeEndsGame(state.display_bits, bits, width, height);
      state.display_bits = bits;
      if (ends) {
        LogLine("the window cannot be shown in that mode: closing it");
        DestroyWindow(window);
      }
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_DESTROY:
      // A copy counts as running only while its window exists, so the lock goes with the window.
      LogLine("window closed");
      UnregisterSessionNotices();
      state.window = nullptr;
      state.window_gone = true;
      state.keyboard.ReleaseAll();
      HoldDisplay(false);
      if (state.started) FinishRun();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void ProcessPendingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      if (state.window != nullptr) DestroyWindow(state.window);
      state.window_gone = true;
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

PixelRows RowsOf(const Surface& surface) {
  return PixelRows{reinterpret_cast<std::uint8_t*>(surface.pixels), std::ptrdiff_t{kWidth} * 4, 4};
}

// Brings the window up to the back surface, sending only the areas that changed.
void ShowBackSurface() {
  GdiFlush();
  Area updates[AreaList::kCapacity];
  int update_count = 0;
  if (state.changed_since_present.whole()) {
    if (CopyAreaIfChanged(RowsOf(state.back), RowsOf(state.shown), Area{0, 0, kWidth, kHeight}))
      updates[update_count++] = Area{0, 0, kWidth, kHeight};
  } else {
    // Drawing clipped every area to the surface already.
    for (const Area& area : state.changed_since_present) {
      if (CopyAreaIfChanged(RowsOf(state.back), RowsOf(state.shown), area)) updates[update_count++] = area;
    }
  }
  state.changed_since_present.Clear();
  if (update_count == 0) return;
  HDC dc = GetDC(state.window);
  if (dc == nullptr) {
    LogWin32Error("GetDC");
    return;
  }
  for (int i = 0; i < update_count; ++i) {
    const Area& area = updates[i];
    if (!BitBlt(dc, area.x, area.y, area.w, area.h, state.shown.dc, area.x, area.y, SRCCOPY)) LogWin32Error("BitBlt");
  }
  ReleaseDC(state.window, dc);
}

// After drawing straight into the shown copy, shows `area` of it at once.
void ShowDrawnDirectly(const Area& area) {
  GdiFlush();
  HDC dc = GetDC(state.window);
  if (dc == nullptr) return;
  BitBlt(dc, area.x, area.y, area.w, area.h, state.shown.dc, area.x, area.y, SRCCOPY);
  ReleaseDC(state.window, dc);
}

// Only what was drawn since the last clear can be other than black.
void ClearBackSurface() {
  // GDI's queued text must reach the pixels before they are written here.
  GdiFlush();
  ClearDrawnAreas(RowsOf(state.back), kWidth, kHeight, 0, state.drawn_since_clear, state.changed_since_present);
}

void LogPacing() {
  const double period_ms = static_cast<double>(state.pacer.period_ns()) / 1e6;
  if (state.pacer.pacing() == VblankPacer::Pacing::kVblank) {
    LogLine("pacing: vertical blank, own timer at %.3f ms per frame for a frame it does not pace", period_ms);
    return;
  }
  const char* why = FallBackReason(state.pacer.fell_back());
  if (why == nullptr) why = "no wait for the vertical blank here";
  LogLine("pacing: own timer, %.3f ms per frame (%s)", period_ms, why);
}

// Paces by the monitor that holds the window, looked up again when the window is on another.
void FollowMonitor() {
  if (!state.vblank.Follow(state.window)) return;
  state.pacer = VblankPacer(state.vblank.period_ns(), state.vblank.opened());
  LogPacing();
}

void ChoosePacing() {
  state.vblank.Load();
  FollowMonitor();
  state.frames.Start(state.start_ns, state.pacer.period_ns());
}

// Waits for the next refresh: the monitor's vertical blank, or the own timer where that wait does
// not pace. A frame waits once at most.
void WaitForRefresh() {
  FollowMonitor();
  const std::int64_t start = MonotonicNowNs();
  std::int64_t show_at = 0;
  if (state.pacer.WaitsForBlank(start)) {
    const bool waited = state.vblank.Wait();
    const std::int64_t after = MonotonicNowNs();
    // The wait has no timeout of its own: one that came back past the deadline was late.
    const auto outcome = !waited                                    ? VblankPacer::Outcome::kFailed
                         : after > state.pacer.BlankDeadline(start) ? VblankPacer::Outcome::kTimedOut
                                                                    : VblankPacer::Outcome::kBlank;
    show_at = state.pacer.Waited(outcome, after);
  } else {
    show_at = state.pacer.TimerDeadline(start);
  }
  if (state.pacer.TakeChanged()) LogPacing();
  SleepUntilNs(show_at);
  state.pacer.ShownAt(MonotonicNowNs());
}

bool AsyncKeyDown(unsigned virtual_key) { return (GetAsyncKeyState(static_cast<int>(virtual_key)) & 0x8000) != 0; }

// Takes the keys that are down now into the snapshot, as if their key-down messages had come.
void ReadHeldKeys() {
  for (unsigned virtual_key = 1; virtual_key < 256; ++virtual_key) {
    // Shift, Ctrl and Alt are read as their left and right keys.
    if (virtual_key == VK_SHIFT || virtual_key == VK_CONTROL || virtual_key == VK_MENU) continue;
    if (!AsyncKeyDown(virtual_key)) continue;
    const UINT scan = MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC_EX);
    if ((scan & 0xFF) == 0) continue;  // a mouse button, or no key of this keyboard
    const bool extended = (scan & 0xFF00) == 0xE000 || (scan & 0xFF00) == 0xE100;
    state.keyboard.KeyDown(virtual_key, ((scan & 0xFF) << 16) | (extended ? 1u << 24 : 0) | 1);
  }
}

// Opens the window unshown, with both surfaces; false with `error` set.
bool MakeHiddenWindow(std::string& error) {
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
  state.window = CreateWindowExW(kExStyle, kClassName, kTitle, kStyle, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                 state.instance, nullptr);
  if (state.window == nullptr) {
    error = "no display: cannot open the window (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  state.window_gone = false;
  const RECT outer = OuterRect(WindowDpi());
  const int outer_width = outer.right - outer.left;
  const int outer_height = outer.bottom - outer.top;
  // The drawing area's corner at half the difference between screen and outer size.
  const int area_x = (GetSystemMetrics(SM_CXSCREEN) - outer_width) / 2;
  const int area_y = (GetSystemMetrics(SM_CYSCREEN) - outer_height) / 2;
  SetWindowPos(state.window, nullptr, area_x + outer.left, area_y + outer.top, outer_width, outer_height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // Letter keys must arrive as plain key presses, not as input method text.
  ImmAssociateContext(state.window, nullptr);
  if (!MakeSurface(state.back) || !MakeSurface(state.shown)) {
    error = "cannot make the back surface (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  return true;
}

void LogSystem() {
  using WineVersion = const char*(__cdecl*)();
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto wine_version =
      ntdll != nullptr
          ? reinterpret_cast<WineVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")))
          : nullptr;
  LogLine("porukami platform log");
  LogLine("Win32 and GDI%s%s, code page %u", wine_version != nullptr ? ", under Wine " : "",
          wine_version != nullptr ? wine_version() : "", GetACP());
  LogLine("window mode: %s", state.windowed ? "windowed" : "full screen requested, windowed used");
}

}  // namespace

namespace {

// The path `handle` leads to, empty when the system cannot say.
std::wstring FinalPath(HANDLE handle) {
  wchar_t path[MAX_PATH * 2];
  const DWORD length = GetFinalPathNameByHandleW(handle, path, MAX_PATH * 2, FILE_NAME_NORMALIZED);
  return length > 0 && length < MAX_PATH * 2 ? std::wstring(path, length) : std::wstring();
}

// Deletes the last run's "Log.txt" if it is a plain file of the working directory; a link or
// junction planted in its place is left alone, and so is a name that leads elsewhere: Wine shows
// a Unix link as a plain file, and deleting that deletes the link's target. False if anything
// is left under the name.
bool DeleteLastLog() {
  HANDLE log =
      CreateFileW(L"Log.txt", DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (log == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  bool plain = GetFileInformationByHandleEx(log, FileAttributeTagInfo, &tag, sizeof tag) &&
               (tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
  if (plain) {
    HANDLE folder = CreateFileW(L".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    std::wstring expected = folder != INVALID_HANDLE_VALUE ? FinalPath(folder) : std::wstring();
    if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
    // A drive's root ends in a backslash already.
    if (!expected.empty() && expected.back() != L'\\') expected += L'\\';
    expected += L"Log.txt";
    const std::wstring actual = FinalPath(log);
    plain = !actual.empty() && CompareStringOrdinal(actual.c_str(), static_cast<int>(actual.size()), expected.c_str(),
                                                    static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  const bool deleted = plain && SetFileInformationByHandle(log, FileDispositionInfo, &disposition, sizeof disposition);
  CloseHandle(log);
  return deleted;
}

}  // namespace

std::FILE* CreateLogFile() {
  if (!DeleteLastLog()) return nullptr;
  // CREATE_NEW fails on anything planted after the delete, a link included; a reparse point is
  // never followed.
  HANDLE handle = CreateFileW(L"Log.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_TEXT);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "w");
  if (file == nullptr) {
    _close(fd);
    return nullptr;
  }
  // The C library buffers "line by line" in full, so unbuffered: a crash leaves every line.
  setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

std::int64_t MonotonicNowNs() {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return value.QuadPart;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<std::int64_t>(now.QuadPart / frequency * 1'000'000'000 +
                                   now.QuadPart % frequency * 1'000'000'000 / frequency);
}

void SleepUntilNs(std::int64_t deadline_ns) {
  if (sleep_timer == nullptr) {
    // A high-resolution timer wakes within a fraction of a millisecond; older systems get the
    // plain one with the system timer raised to 1 ms.
    sleep_timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (sleep_timer == nullptr) {
      sleep_timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
      timer_period_raised = timeBeginPeriod(1) == TIMERR_NOERROR;
    }
  }
  const std::int64_t left_ns = deadline_ns - MonotonicNowNs();
  if (left_ns <= 0) return;
  if (sleep_timer != nullptr) {
    LARGE_INTEGER due;
    due.QuadPart = -(left_ns / 100);  // relative, in 100 ns units
    if (SetWaitableTimer(sleep_timer, &due, 0, nullptr, nullptr, FALSE)) {
      WaitForSingleObject(sleep_timer, INFINITE);
      return;
    }
  }
  Sleep(static_cast<DWORD>(left_ns / 1'000'000));
}

int ChangeWindowMode(bool windowed) {
  state.windowed = windowed;
  return 0;
}

int StartPlatform() {
  if (state.started) return 0;
  state.start_ns = MonotonicNowNs();
  state.failure = StartFailure::kNone;
  state.failure_reason.clear();
  state.instance = GetModuleHandleW(nullptr);

  std::string error;
  switch (TakeSingleInstanceLock(error)) {
    case InstanceLockResult::kTaken:
      break;
    case InstanceLockResult::kHeldByAnotherCopy:
      // Before the log is touched: it belongs to the copy that is running.
      return FailStart(StartFailure::kAlreadyRunning, "another copy of the game is already running");
    case InstanceLockResult::kUnavailable:
      return FailStart(StartFailure::kOther, error);
  }
  OpenPlatformLog();
  LogSystem();

  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return FailStart(StartFailure::kNoDisplay, "no display: cannot reach the desktop");
  state.display_bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
  LogLine("desktop: %dx%d at %d bits per pixel, %d dpi", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
          state.display_bits, GetDeviceCaps(screen, LOGPIXELSX));
  ReleaseDC(nullptr, screen);
  if (state.display_bits == 24) {
    return FailStart(StartFailure::kOther, "the desktop runs at 24 bits per pixel, which the window cannot use");
  }

  if (!MakeHiddenWindow(error)) {
    return FailStart(state.window == nullptr ? StartFailure::kNoDisplay : StartFailure::kOther, error);
  }
  // The manifest asks for per-monitor awareness: the drawing area is 640x480 device pixels on
  // every monitor, never stretched (and smoothed) by the system.
  LogLine("DPI awareness: %s; the window at %u dpi", DpiAwareness(), WindowDpi());
  if (!MakeFont(kStartFontSize)) return FailStart(StartFailure::kNoFont, "cannot make the font");
  ChoosePacing();
  RegisterSessionNotices();

  // Shown only once everything works, so a failed start-up shows no window.
  ShowWindow(state.window, SW_SHOWNORMAL);
  SetForegroundWindow(state.window);
  UpdateWindow(state.window);
  // Until it is activated, should that come later.
  if (GetForegroundWindow() != state.window) state.hold.Set(HoldCause::kInactive, true);
  HoldDisplay(!state.hold.Holds(HoldCause::kInactive));
  RECT outer{};
  POINT area{0, 0};
  GetWindowRect(state.window, &outer);
  ClientToScreen(state.window, &area);
  LogLine("window: %ldx%ld at (%ld, %ld), drawing area at (%ld, %ld)", outer.right - outer.left,
          outer.bottom - outer.top, outer.left, outer.top, area.x, area.y);

  state.drawn_since_clear.Clear();
  state.changed_since_present.Clear();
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
  if (!state.started || size <= 0) return 0;
  MakeFont(size);
  return 0;
}

int PresentFrame() {
  if (!state.started || state.window_gone) return -1;
  if (state.hold.Holds(HoldCause::kMinimized) || IsIconic(state.window)) {
    state.frames.Break();
    return 0;
  }
  WaitForRefresh();
  state.frames.Shown(MonotonicNowNs(), state.anything_drawn);
  ShowBackSurface();
  return 0;
}

int HandleWindowMessages() {
  if (!state.started || state.window_gone) return -1;
  ProcessPendingMessages();
  bool held = false;
  while (!state.window_gone) {
    TellHoldChange();
    if (!state.hold.Held()) break;
    held = true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kInactivePollMs, QS_ALLINPUT);
    ProcessPendingMessages();
  }
  if (held) state.frames.Break();
  return state.window_gone ? -1 : 0;
}

int ClearDrawSurface() {
  if (!state.started || state.window_gone) return 0;
  if (!state.drawing_to_back) {
    PatBlt(state.shown.dc, 0, 0, kWidth, kHeight, BLACKNESS);
    ShowDrawnDirectly(Area{0, 0, kWidth, kHeight});
    return 0;
  }
  ClearBackSurface();
  return 0;
}

int GetKeySnapshot(std::uint8_t keys[256]) {
  if (!state.started) {
    std::memset(keys, 0, 256);
    return 0;
  }
  if (MonotonicNowNs() < state.read_held_keys_until_ns) {
    ReadHeldKeys();
    if (state.key_message_came) state.read_held_keys_until_ns = 0;
  }
  state.keyboard.ReleaseKeysUp(AsyncKeyDown);
  state.keyboard.CopyTo(keys);
  return 0;
}

int ShutdownPlatform() {
  // A failed start-up has closed the log and let the lock go already.
  if (state.started) FinishRun();
  ReleasePlatform();
  if (sleep_timer != nullptr) CloseHandle(sleep_timer);
  sleep_timer = nullptr;
  if (timer_period_raised) timeEndPeriod(1);
  timer_period_raised = false;
  return 0;
}

ColorValue PackColor(int red, int green, int blue) {
  // The DIB section's 32-bit pixel: blue in the low byte.
  return (ColorValue{ClampColorComponent(red)} << 16) | (ColorValue{ClampColorComponent(green)} << 8) |
         ClampColorComponent(blue);
}

int DrawFormattedText(int x, int y, ColorValue color, const char* format, ...) {
  DrawnText drawn;
  va_list arguments;
  va_start(arguments, format);
  const bool formatted = FormatDrawnText(drawn, format, arguments);
  va_end(arguments);
  if (!formatted || !state.started || state.window_gone) return -1;
  if (drawn.length == 0) return 0;
  wchar_t text[sizeof drawn.bytes];
  const std::size_t units =
      DecodeCp932(drawn.bytes, drawn.length, reinterpret_cast<char16_t*>(text), sizeof drawn.bytes);

  Surface& target = state.drawing_to_back ? state.back : state.shown;
  SetTextColor(target.dc, RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF));
  // (x, y) is the top of a box as high as the font size.
  const int top = TextCellTop(y, state.cell_height, state.font_size);
  SIZE extent{0, 0};
  GetTextExtentPoint32W(target.dc, text, static_cast<int>(units), &extent);
  if (!TextOutW(target.dc, x, top, text, static_cast<int>(units))) {
    LogWin32Error("TextOutW");
    return -1;
  }
  state.anything_drawn = true;
  const Area area =
      ClipArea(Area{x - state.ink_margin, top, static_cast<int>(extent.cx) + 2 * state.ink_margin, state.cell_height},
               kWidth, kHeight);
  if (area.w == 0 || area.h == 0) return 0;
  if (!state.drawing_to_back) {
    ShowDrawnDirectly(area);
    return 0;
  }
  state.drawn_since_clear.Add(area);
  state.changed_since_present.Add(area);
  return 0;
}

void SleepMilliseconds(int milliseconds) {
  if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}
