// The platform operations on Win32 and GDI: one window of our own class, a DIB section as the
// back surface, GDI text, key messages for the keyboard, and the monotonic clock, the log file
// and the single-instance lock of Windows.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which they build on.
#include <dwmapi.h>
#include <fcntl.h>
#include <imm.h>
#include <io.h>
#include <mmsystem.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "area_list.h"
#include "clock.h"
#include "color_component.h"
#include "cp932.h"
#include "display_mode.h"
#include "flush_watch.h"
#include "frame_pacer.h"
#include "frame_record.h"
#include "instance_lock_result.h"
#include "key_codes.h"
#include "pixel_rows.h"
#include "platform.h"
#include "platform_log.h"
#include "refresh_rate.h"
#include "run_order.h"
#include "text_format.h"
#include "text_top.h"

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
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = WS_EX_CLIENTEDGE;
constexpr int kStartFontSize = 16;
constexpr DWORD kInactivePollMs = 25;

enum class Pacing { kDwmFlush, kOwnTimer };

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
  int cell_height = 0;
  // Room left and right of a text's advance box for glyphs that reach past it.
  int ink_margin = 0;

  KeyboardState keyboard;
  bool active = false;
  bool minimized = false;
  bool in_size_move = false;
  bool in_menu_loop = false;
  int display_bits = 0;
  bool display_held = false;

  Pacing pacing = Pacing::kOwnTimer;
  FlushWatch flush_watch;
  FramePacer pacer{1'000'000'000 / kFallbackRefreshHz};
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

// Makes the default font `size` pixels high (without leading) and selects it; false on failure.
bool MakeFont(int size) {
  const BYTE charset = CjkCharset();
  HFONT font = CreateFontW(-size, 0, 0, 0, 600, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           NONANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, kFaceName);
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
      ToUtf8(face).c_str(), size, ToUtf8(kFaceName).c_str(), charset, metrics.tmHeight, metrics.tmAscent,
      metrics.tmDescent, metrics.tmInternalLeading, metrics.tmAveCharWidth, metrics.tmMaxCharWidth, metrics.tmWeight,
      metrics.tmOverhang, metrics.tmCharSet);
  return true;
}

void ReleasePlatform() {
  ReleaseFont();
  ReleaseSurface(state.back);
  ReleaseSurface(state.shown);
  if (state.window != nullptr) DestroyWindow(state.window);
  state.window = nullptr;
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
  if (state.pacing == Pacing::kDwmFlush) {
    std::snprintf(pacing, sizeof pacing, "DwmFlush (desktop composition)");
  } else {
    std::snprintf(pacing, sizeof pacing, "own timer, %.3f ms per frame",
                  static_cast<double>(state.pacer.period_ns()) / 1e6);
  }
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
    case WM_ACTIVATE:
      state.active = LOWORD(wparam) != WA_INACTIVE;
      if (!state.active) state.keyboard.ReleaseAll();
      HoldDisplay(state.active);
      break;
    case WM_KILLFOCUS:
      state.keyboard.ReleaseAll();
      break;
    case WM_SIZE:
      state.minimized = wparam == SIZE_MINIMIZED;
      break;
    case WM_ENTERSIZEMOVE:
      state.in_size_move = true;
      break;
    case WM_EXITSIZEMOVE:
      state.in_size_move = false;
      break;
    case WM_ENTERMENULOOP:
      state.in_menu_loop = true;
      break;
    case WM_EXITMENULOOP:
      state.in_menu_loop = false;
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      auto key_data = static_cast<std::uint32_t>(lparam);
      if (((key_data >> 16) & 0xFF) == 0) {
        // Injected keys may come without a scan code.
        key_data |= (MapVirtualKeyW(static_cast<UINT>(wparam), MAPVK_VK_TO_VSC) & 0xFF) << 16;
      }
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

bool WindowIsActive() {
  return state.active && !state.minimized && !state.in_size_move && !state.in_menu_loop && !IsIconic(state.window);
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

int RefreshRateHz() {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency > 1) {
    return static_cast<int>(mode.dmDisplayFrequency);
  }
  return 0;
}

void ChoosePacing() {
  BOOL composition = FALSE;
  const bool composed = SUCCEEDED(DwmIsCompositionEnabled(&composition)) && composition;
  const int refresh_hz = RefreshRateToUse(RefreshRateHz());
  state.pacer = FramePacer(1'000'000'000 / refresh_hz);
  state.frames.Start(state.start_ns, state.pacer.period_ns());
  state.flush_watch = FlushWatch();
  if (composed) {
    state.pacing = Pacing::kDwmFlush;
    LogLine("pacing: DwmFlush (desktop composition on), own timer should it not wait");
  } else {
    state.pacing = Pacing::kOwnTimer;
    LogLine("pacing: own timer on absolute deadlines (desktop composition off)");
  }
}

// Waits for the next refresh: DwmFlush where it waits for the compositor, else the own timer.
// A frame whose DwmFlush came back at once is paced by the timer too, so no frame goes unpaced.
void WaitForRefresh() {
  if (state.pacing == Pacing::kDwmFlush) {
    const std::int64_t before = MonotonicNowNs();
    const HRESULT result = DwmFlush();
    const std::int64_t after = MonotonicNowNs();
    if (state.flush_watch.Record(SUCCEEDED(result), after - before)) {
      // Keeps the timer's schedule at hand should DwmFlush stop waiting.
      state.pacer.DeadlineFor(after);
      return;
    }
    if (state.flush_watch.GaveUp()) {
      state.pacing = Pacing::kOwnTimer;
      LogLine("pacing: DwmFlush does not wait (result 0x%08lx, %.3f ms); own timer from now",
              static_cast<unsigned long>(result), static_cast<double>(after - before) / 1e6);
    }
  }
  SleepUntilNs(state.pacer.DeadlineFor(MonotonicNowNs()));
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

  RECT outer{0, 0, kWidth, kHeight};
  AdjustWindowRectEx(&outer, kStyle, FALSE, kExStyle);
  const int outer_width = outer.right - outer.left;
  const int outer_height = outer.bottom - outer.top;
  // The drawing area's corner at half the difference between screen and outer size.
  const int area_x = (GetSystemMetrics(SM_CXSCREEN) - outer_width) / 2;
  const int area_y = (GetSystemMetrics(SM_CYSCREEN) - outer_height) / 2;
  state.window = CreateWindowExW(kExStyle, kClassName, kTitle, kStyle, area_x + outer.left, area_y + outer.top,
                                 outer_width, outer_height, nullptr, nullptr, state.instance, nullptr);
  if (state.window == nullptr) {
    error = "no display: cannot open the window (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  state.window_gone = false;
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

  // The drawing area is 640x480 device pixels, never stretched (and smoothed) by the system.
  SetProcessDPIAware();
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
  if (!MakeFont(kStartFontSize)) return FailStart(StartFailure::kNoFont, "cannot make the font");
  ChoosePacing();

  // Shown only once everything works, so a failed start-up shows no window.
  ShowWindow(state.window, SW_SHOWNORMAL);
  SetForegroundWindow(state.window);
  UpdateWindow(state.window);
  state.active = GetForegroundWindow() == state.window;
  HoldDisplay(state.active);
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
  if (state.minimized || IsIconic(state.window)) {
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
  while (!state.window_gone && !WindowIsActive()) {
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
