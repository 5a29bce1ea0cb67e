// What the Win32 backend's files offer one another.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

// A fixed window with a title bar, a window menu and a minimize box, the drawing area sunken.
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kWindowExStyle = WS_EX_CLIENTEDGE;

// A function of a system DLL that older systems (or Wine) may lack, or null.
template <typename Function>
Function LoadFunction(HMODULE module, const char* name) {
  return module != nullptr ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                           : nullptr;
}

// Logs `what` failed, with the system's error code.
void LogWin32Error(const char* what);
// `text` in UTF-8 for Log.txt.
std::string ToUtf8(const wchar_t* text);
// A GUI program has no stderr of its own: a failed start-up's reason goes to the console of
// whoever started the game, where there is one, until the window is shown.
void ConnectStderr();
void DisconnectStderr();

// --- DPI (dpi.cpp).

// The window's outer rectangle, relative to its drawing area, for a 640x480 drawing area at `dpi`.
RECT OuterRect(UINT dpi);
// The DPI of the monitor `window` is on.
UINT WindowDpi(HWND window);
// The process's DPI awareness, as Log.txt names it.
const char* DpiAwarenessText();

// --- The picture (picture.cpp).

// Follows the monitor that holds `window` for its vertical blank and refresh period.
void OpenPicture(HWND window);
void ClosePicture();
// Repaints what WM_PAINT asks for from the back surface.
void PaintWindow(HWND window);
// The display changed: the monitor's adapter and period are looked up again.
void ForgetMonitor();

// --- Glyphs (glyphs.cpp).

// Makes the 1-bit surface glyphs are rendered on; false with `error` set.
bool OpenGlyphs(std::string& error);
void CloseGlyphs();
