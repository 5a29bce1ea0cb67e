// Tells the game's window that the display mode changed, as Windows does after a mode switch:
//   send_display_change BITS WIDTH HEIGHT
// Exits 0 once the window has handled it, 2 when no "DxLib" window is open, 1 on bad arguments.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s BITS WIDTH HEIGHT\n", argv[0]);
    return 1;
  }
  const auto number = [](const char* text) { return static_cast<int>(std::strtol(text, nullptr, 10)); };
  const int bits = number(argv[1]);
  const int width = number(argv[2]);
  const int height = number(argv[3]);
  HWND window = FindWindowW(nullptr, L"DxLib");
  if (window == nullptr) {
    std::fprintf(stderr, "no DxLib window\n");
    return 2;
  }
  // Sent, not posted: it returns once the game has handled the message.
  DWORD_PTR result = 0;
  if (SendMessageTimeoutW(window, WM_DISPLAYCHANGE, static_cast<WPARAM>(bits), MAKELPARAM(width, height),
                          SMTO_ABORTIFHUNG, 5000, &result) == 0) {
    std::fprintf(stderr, "the window did not take the message (error %lu)\n", GetLastError());
    return 1;
  }
  return 0;
}
