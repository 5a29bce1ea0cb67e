// The operations the game calls on its window, drawing surface, text and keyboard.
// Every operation returns 0 on success and -1 on failure unless its comment says otherwise.
#pragma once

#include <cstdint>

// Lets the compiler check the arguments against the format, where it can.
#if defined(__GNUC__)
#define PORUKAMI_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(printf, format_index, first_argument)))
#else
#define PORUKAMI_PRINTF_FORMAT(format_index, first_argument)
#endif

// Packed colour in the window's pixel format.
using ColorValue = std::uint32_t;

// Drawing target code of the off-screen back surface.
constexpr int kBackSurface = -2;

// Why the last start-up failed.
enum class StartFailure { kNone, kAlreadyRunning, kNoDisplay, kNoFont, kOther };

// Selects windowed (true) mode for the coming start-up; opens nothing; returns 0.
int ChangeWindowMode(bool windowed);

// Opens the fixed 640x480 "DxLib" window and prepares drawing, text and keyboard; 0 or -1.
int StartPlatform();

// Kind of the last start-up failure, kNone after a successful start-up.
StartFailure LastStartFailure();

// One-line reason for the last start-up failure, empty after a successful start-up.
const char* LastStartFailureReason();

// Sends all later drawing to `surface` (kBackSurface: visible only after the next presentation);
// -1 for any other code. Until then drawing goes straight to the window.
int SetDrawTarget(int surface);

// Makes the default font again at once, `size` pixels high; returns 0.
int SetDefaultFontSize(int size);

// Waits for the next display refresh and shows the back surface; -1, showing nothing, when
// start-up failed or once the window is gone or a quit arrived; 0 while minimized.
int PresentFrame();

// Dispatches pending window events; -1 from the moment the window is gone or a quit arrived.
// While the window is inactive or minimized it returns only once the window is active again.
int HandleWindowMessages();

// Fills the whole back surface with black; returns 0.
int ClearDrawSurface();

// Sets keys[code] to 1 while the key with that set-1 scan code is down, else 0; returns 0.
int GetKeySnapshot(std::uint8_t keys[256]);

// Closes the window if still open and releases the platform; safe after a failed start-up.
int ShutdownPlatform();

// Colour value that text drawing turns back into exactly (red, green, blue), each 0..255.
ColorValue PackColor(int red, int green, int blue);

// Formats like snprintf into at most 2047 bytes and draws the code page 932 text on one line
// with the default font, (x, y) its top left corner, clipped to the drawing area.
int DrawFormattedText(int x, int y, ColorValue color, const char* format, ...) PORUKAMI_PRINTF_FORMAT(4, 5);

// Blocks the calling thread for `milliseconds` without servicing the window.
void SleepMilliseconds(int milliseconds);
