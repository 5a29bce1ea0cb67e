// Which keys are held on SDL's X11 window, read on the layer's own connection, so that neither
// SDL nor Xlib handles a key event: for each one SDL's pump makes several system calls and sets
// a window property, which the X server then reports back; under steady typing that cost more
// than the rest of the frame. Keys are placed as Linux's evdev numbers them (the X key code less
// 8), as current X servers do; letters follow the active layout.
#pragma once

#include <cstdint>

class XConnection;

// Takes the window's key events to `connection` from now on; false when it is not open.
bool OpenXKeyboard(XConnection& connection);
// Gives the key events back to SDL.
void CloseXKeyboard();
bool XKeyboardIsOpen();
// Notes the key event in a packet read on the connection, if it is one.
void NoteXKeyPacket(const std::uint8_t* packet);

// Works out again which code each key is reported under, after the keymap or layout changed.
void UpdateXKeyMap();
// The window lost the keyboard focus: no key counts as held any more.
void ReleaseAllXKeys();
// The window has the keyboard focus: the keys held are those the X server has down now.
void ReadHeldXKeys();

// True once after any key went down or up since the last call.
bool TakeXKeysChanged();
// Sets keys[code] to 1 for the code of every held key.
void MarkHeldXKeys(std::uint8_t keys[256]);
