// What the parts of the Linux backend ask of one another; each part implements its share of
// backend.h.
#pragma once

#include <SDL.h>

struct _XDisplay;

#include <cstdint>
#include <string>

#include "backend.h"
#include "x_connection.h"

// --- window.cpp: SDL's window, its events and the X connection.

// The game's window, nullptr while none is open.
SDL_Window* GameWindow();
// The X connection while it serves; nullptr where there is none, and once it has failed: then
// Log.txt tells why, and SDL's window surface and the own timer take over for good.
XConnection* WorkingConnection();
// Until the next PumpEvents, the frame's poll has looked at SDL's socket already.
void NoteSocketsPolled();
// SDL's X socket, -1 under SDL's other drivers.
int SdlSocket();
// SDL's Xlib connection and the game's X window; nullptr and 0 under SDL's other drivers.
_XDisplay* SdlDisplay();
unsigned long GameXWindow();
// SDL's socket had something: moves it into Xlib's queue, where PumpEvents sees it.
void QueueSdlEvents();

// --- x_placement.cpp: where the window goes, and the screen it goes on.

// The primary monitor as the X server defines it: RandR 1.5's monitors where it has them, the
// primary output otherwise, the first of either where none is primary; the whole screen where
// RandR tells nothing.
Box PrimaryMonitor(XConnection& x);
// Moves the unmapped window so that its drawing area is centred on `monitor` by its outer
// size, the window manager's frame included; logs where.
void PlaceWindow(XConnection& x, const Box& monitor);

// --- keys.cpp

// Maps the keys by the active layout and, on X11, takes the window's key events to the X
// connection; logs how keys are read.
void OpenKeys();
// The X connection failed: SDL reads the keys from now on.
void GiveKeysBackToSdl();
// A key event on the X connection: the key with X key code `key_code` went down or up.
void NoteXKey(int key_code, bool down);
// Takes a key or keymap event of SDL's.
void NoteKeyEvent(const SDL_Event& event);
// The window lost the focus: SDL lets go of every key.
void ForgetHeldKeys();
// The window has the keyboard again (the focus came back, a window-manager grab ended): the
// keys held are those the X server has down now.
void ReadHeldKeysAgain();

// --- glyphs.cpp

// Starts finding and opening the default font, beside SDL's start-up.
void BeginFontStart();
// Waits for the font; false with `error` set when there is none to draw with.
bool EndFontStart(std::string& error);
// Closes the font and SDL_ttf.
void CloseFont();

// --- picture.cpp

// The window surface is to be shown whole at its next use (it is new, or was never shown).
void ForgetWindowSurface();
