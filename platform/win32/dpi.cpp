// The drawing area is 640x480 device pixels on every monitor: the manifest asks for per-monitor
// awareness, so the system never stretches (and smooths) it, and the frame is sized for each
// monitor's DPI around it.
#include "win32_backend.h"

namespace {

// Takes no reference on the module, so there is nothing to free.
HMODULE User32() { return GetModuleHandleW(L"user32.dll"); }

}  // namespace

// The window rectangle around a drawing area whose corner stays at 0, 0. Left and top can thus be
// negative, and the window's width is right - left.
RECT OuterRect(UINT dpi) {
  using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  // Windows 10 1607 on.
  static const auto adjust_for_dpi = LoadFunction<AdjustForDpi>(User32(), "AdjustWindowRectExForDpi");
  RECT outer{0, 0, 640, 480};
  if (adjust_for_dpi == nullptr || !adjust_for_dpi(&outer, kWindowStyle, FALSE, kWindowExStyle, dpi)) {
    // Starts afresh, so nothing depends on what a failed call left in the rectangle. This fallback
    // does not take `dpi` into account.
    outer = RECT{0, 0, 640, 480};
    AdjustWindowRectEx(&outer, kWindowStyle, FALSE, kWindowExStyle);
  }
  return outer;
}

UINT WindowDpi(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  static const auto get_dpi = LoadFunction<GetDpiForWindowFunction>(User32(), "GetDpiForWindow");
  const UINT dpi = get_dpi != nullptr ? get_dpi(window) : 0;
  // Without the function, or when it gives 0 for an invalid window, the DPI is 96.
  return dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

const char* DpiAwarenessText() {
  using GetContext = DPI_AWARENESS_CONTEXT(WINAPI*)();
  using ContextsEqual = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);
  using AwarenessOf = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
  const auto get_context = LoadFunction<GetContext>(User32(), "GetThreadDpiAwarenessContext");
  const auto equal = LoadFunction<ContextsEqual>(User32(), "AreDpiAwarenessContextsEqual");
  const auto awareness_of = LoadFunction<AwarenessOf>(User32(), "GetAwarenessFromDpiAwarenessContext");
  // All three functions are needed for the finer answer; otherwise only aware or unaware can be
  // told apart.
  if (get_context == nullptr || equal == nullptr || awareness_of == nullptr) {
    return IsProcessDPIAware() ? "system (no per-monitor awareness before Windows 10 1607)" : "unaware";
  }
  DPI_AWARENESS_CONTEXT context = get_context();
  // Asked first, because GetAwarenessFromDpiAwarenessContext gives the same per-monitor value for
  // v1 and v2.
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
