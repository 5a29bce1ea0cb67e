// What one system provides under the shared layer. platform.cpp implements every operation of
// platform.h once, over the functions declared here; a new system implements each of them, in a
// folder of its own, and nothing more. All are called on the game's one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform.h"

// The drawing area, and the back surface the shared layer draws it in: 0x00RRGGBB pixels, rows
// top down, kAreaWidth pixels to a row.
constexpr int kAreaWidth = 640;
constexpr int kAreaHeight = 480;

// A rectangle of the drawing area.
struct Box {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// What holds the game still, as Log.txt's "hold begins: ..." lines name it.
enum class HoldCause { kMinimized, kSessionLocked, kInactive, kWindowManagerGrab, kMoveOrSize, kMenuLoop, kNone };

// --- What the shared layer offers the backend. The Note functions only record; the shared
// --- layer acts on them once the backend call that made them has returned.

// Appends one line to Log.txt; a no-op while none is open.
void LogLine(const char* format, ...) PORUKAMI_PRINTF_FORMAT(1, 2);
// The back surface, kAreaWidth * kAreaHeight pixels.
const std::uint32_t* BackSurface();
// A cause that holds the game came or went.
void NoteHold(HoldCause cause, bool on);
// The player closed the window (or the system did): the game ends as after a close.
void NoteWindowClosed();
// The desktop runs at `bits_per_pixel` with the screen the window opens on `width` x `height`;
// told once at start-up and at every change. A mode the window cannot be shown in closes it.
void NoteDisplayMode(int bits_per_pixel, int width, int height);
// What the window shows is lost (uncovered, restored): the next showing sends all of it.
void NoteWindowExposed();

// --- The system.

// The monotonic clock, in nanoseconds.
std::int64_t MonotonicNowNs();
// Sleeps until the monotonic clock reaches `deadline_ns`, without spinning.
void SleepUntilNs(std::int64_t deadline_ns);
// Removes "Log.txt" in the working directory and creates it anew, never through a planted link;
// nullptr when that cannot be done.
std::FILE* CreateLogFile();
enum class InstanceLock { kTaken, kHeldByAnotherCopy, kUnavailable };
// Takes the lock that marks the running copy, before anything else; `where` names it for
// Log.txt, `error` says why when it is kUnavailable. The system drops it on a crash too.
InstanceLock TakeInstanceLock(std::string& where, std::string& error);
// Lets the next copy start; a no-op when the lock is not held.
void ReleaseInstanceLock();

// --- Window and events.

// Opens the 640x480 "DxLib" window, not yet shown, and prepares its picture, keys and glyphs,
// logging what it uses; on failure sets `error` and returns why, having shown nothing.
StartFailure OpenWindow(std::string& error);
// Shows the window in front, with the screen saver kept off while it runs.
void ShowWindow();
// Destroys the window, and everything of it, if it is open; the backend may be opened again.
void CloseWindow();
// Handles every pending event of the window, and tells what they changed through the Notes.
void PumpEvents();
// While the game is held: returns once an event may have come, or after `timeout_ms`, having
// handled what came as PumpEvents does. Costs about one wake-up of the process.
void WaitForEvents(int timeout_ms);

// --- Keys.

// Sets keys[code] to 1 for the set-1 scan code of every key down now, letters by the letter
// they type in the active layout, both Enter keys as 0x1C; leaves the others as they are.
void ReadKeys(std::uint8_t keys[256]);

// --- The picture and the vertical blank.

// Shows `count` boxes of the back surface in the window, converted to the window's format.
void ShowBoxes(const Box* boxes, int count);
// The display's refresh period, 0 where the system does not tell it.
std::int64_t RefreshPeriodNs();
// The name of the system's wait for the vertical blank for Log.txt ("X Present"), or nullptr
// where there is none.
const char* VblankSource();
struct Vblank {
  enum Outcome { kBlank, kFailed, kTimedOut } outcome = kFailed;
  // When the blank was, on the monotonic clock where the system says (0 where not).
  std::int64_t at_ns = 0;
};
// Waits for the next vertical blank, at most until `deadline_ns` where a picture can be shown
// between blanks (a browser shows one only at its next animation frame, so it waits for that);
// events that come meanwhile are kept for the next PumpEvents.
Vblank WaitForVblank(std::int64_t deadline_ns);

// --- Glyphs.

// A line of text as one bit a pixel, 1 for a glyph pixel: rows top down, `pitch` bytes apart,
// the leftmost pixel in the highest bit. Valid until the next call of RenderGlyphs.
struct GlyphImage {
  int width = 0;
  int height = 0;
  int pitch = 0;
  const std::uint8_t* bits = nullptr;
};
// Makes the default font `size` pixels high, without leading; false when it cannot. Sets the
// height of its character cells, leading included.
bool SetGlyphSize(int size, int& cell_height);
// Renders the code page 932 `text` in one line in the default font, characters by their advance
// widths, a double-byte character as one; false when it cannot.
bool RenderGlyphs(const char* text, std::size_t length, GlyphImage& image);
