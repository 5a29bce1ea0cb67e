/*
 * Tracks which keys are down from the packets of the layer's own X connection and reports them as
 * set-1 codes. OpenXKeyboard moves the window's key events from SDL's connection to this one, and
 * CloseXKeyboard gives them back. In between, NoteXKeyPacket updates the held keys, UpdateXKeyMap
 * rebuilds the code table for the active layout, and MarkHeldXKeys combines the two. Everything is
 * kept in the single `keyboard` object, whose changed flag gathers updates until TakeXKeysChanged
 * clears it.
 */
#include "x_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XKB.h>
#include <X11/keysym.h>

#include "scan_codes.h"
#include "x_connection.h"

namespace {

// X key codes run up to 255; evdev's numbers are 8 less.
constexpr int kKeyCodes = 256;
constexpr int kEvdevOffset = 8;
constexpr std::uint8_t kChangeWindowAttributes = 2;

struct XKeyboard {
  Display* display = nullptr;
  Window window = 0;
  // What SDL's connection asked of the window, key events included.
  long sdl_event_mask = 0;
  bool held[kKeyCodes] = {};
  // Starts true, so the first check after opening reports a change even before a key event.
  bool changed = true;
  std::uint8_t codes[kKeyCodes] = {};
};

XKeyboard keyboard;

// Asks for the window's key events on `connection`, repeating as presses alone (never a release
// and a press) while a key is held, and waits until the server has carried that out.
bool TakeKeyEvents(XConnection& connection, int xkb_opcode) {
  std::uint8_t* at = connection.QueueRequest(16);
  PutX8(at, kChangeWindowAttributes);
  PutX8(at, 0);
  // Lengths count units of 4 bytes: 16 bytes are 4, and the later 8 and 28 are 2 and 7.
  PutX16(at, 4);
  PutX32(at, static_cast<std::uint32_t>(keyboard.window));
  PutX32(at, CWEventMask);
  PutX32(at, KeyPressMask | KeyReleaseMask);
  // Each client asks for the keyboard extension before using it.
  at = connection.QueueRequest(8);
  PutX8(at, static_cast<std::uint8_t>(xkb_opcode));
  PutX8(at, X_kbUseExtension);
  PutX16(at, 2);
  PutX16(at, XkbMajorVersion);
  PutX16(at, XkbMinorVersion);
  at = connection.QueueRequest(28);
  PutX8(at, static_cast<std::uint8_t>(xkb_opcode));
  PutX8(at, X_kbPerClientFlags);
  PutX16(at, 7);
  PutX16(at, XkbUseCoreKbd);
  PutX16(at, 0);
  // The first mask names the flags to change, the second their new values.
  PutX32(at, XkbPCF_DetectableAutoRepeatMask);
  PutX32(at, XkbPCF_DetectableAutoRepeatMask);
  for (int unused = 0; unused < 3; ++unused) PutX32(at, 0);
  // The last request draws a reply, and requests are carried out in order, so its answer covers
  // the event selection as well.
  connection.WaitUntilAnswered(connection.last_request());
  return !connection.broken();
}

}  // namespace

bool OpenXKeyboard(XConnection& connection) {
  // Hands key events back to SDL's connection if already open, so the mask read below includes
  // them again.
  CloseXKeyboard();
  if (!connection.is_open()) return false;
  int xkb_opcode = 0;
  int event_base = 0;
  int error_base = 0;
  XWindowAttributes attributes;
  if (!XQueryExtension(connection.sdl_display(), "XKEYBOARD", &xkb_opcode, &event_base, &error_base) ||
      XGetWindowAttributes(connection.sdl_display(), connection.window(), &attributes) == 0) {
    return false;
  }
  keyboard = XKeyboard{};
  keyboard.display = connection.sdl_display();
  keyboard.window = connection.window();
  keyboard.sdl_event_mask = attributes.your_event_mask;
  if (!TakeKeyEvents(connection, xkb_opcode)) {
    keyboard = XKeyboard{};
    return false;
  }
  // Taken here first, so that no key goes unseen in between.
  XSelectInput(keyboard.display, keyboard.window, keyboard.sdl_event_mask & ~(KeyPressMask | KeyReleaseMask));
  // XSelectInput only buffers its request; this sends it now.
  XFlush(keyboard.display);
  UpdateXKeyMap();
  return true;
}

void CloseXKeyboard() {
  if (keyboard.display == nullptr) return;
  XSelectInput(keyboard.display, keyboard.window, keyboard.sdl_event_mask);
  // A null display marks the keyboard closed, so a second close does nothing.
  keyboard.display = nullptr;
}

void NoteXKeyPacket(const std::uint8_t* packet) {
  // Sent by another client or by the server alike.
  const int type = packet[0] & 0x7f;
  // Replies and errors come through here too; their types, 1 and 0, match neither key event.
  if (type != KeyPress && type != KeyRelease) return;
  keyboard.held[packet[1]] = type == KeyPress;
  keyboard.changed = true;
}

bool XKeyboardIsOpen() { return keyboard.display != nullptr; }

void UpdateXKeyMap() {
  if (keyboard.display == nullptr) return;
  XkbStateRec xkb_state{};
  // Without a readable state the first layout group is used.
  const int group = XkbGetState(keyboard.display, XkbUseCoreKbd, &xkb_state) == Success ? xkb_state.group : 0;
  std::uint8_t position[kKeyCodes] = {};
  char letter[kKeyCodes] = {};
  for (int key = kEvdevOffset; key < kKeyCodes; ++key) {
    position[key] = Set1CodeAtEvdevPosition(key - kEvdevOffset);
    // Level 0 is the key without Shift. X key 38, for example, is evdev position 30.
    const KeySym typed = XkbKeycodeToKeysym(keyboard.display, static_cast<KeyCode>(key), group, 0);
    // Both cases fold to lower case: XK_c and XK_C each give 'c'. Any other symbol leaves the
    // entry 0.
    if (typed >= XK_a && typed <= XK_z) letter[key] = static_cast<char>('a' + (typed - XK_a));
    if (typed >= XK_A && typed <= XK_Z) letter[key] = static_cast<char>('a' + (typed - XK_A));
  }
  MapKeysToSet1Codes(position, letter, kKeyCodes, keyboard.codes);
  keyboard.changed = true;
}

void ReleaseAllXKeys() {
  for (bool& held : keyboard.held) held = false;
  keyboard.changed = true;
}

void ReadHeldXKeys() {
  if (keyboard.display == nullptr) return;
  char down[kKeyCodes / 8] = {};
  XQueryKeymap(keyboard.display, down);
  // The server sends one bit per key, lowest bit first: key 38 is bit 6 of byte 4.
  for (int key = 0; key < kKeyCodes; ++key) keyboard.held[key] = (down[key / 8] >> (key % 8)) & 1;
  keyboard.changed = true;
}

bool TakeXKeysChanged() {
  const bool changed = keyboard.display != nullptr && keyboard.changed;
  // Cleared even while closed, when the answer is false regardless.
  keyboard.changed = false;
  return changed;
}

void MarkHeldXKeys(std::uint8_t keys[256]) {
  for (int key = 0; key < kKeyCodes; ++key) {
    // Only ones are written, so the caller must zero the array first. Keys without a code are
    // skipped, and two keys sharing a code count as down while either is held.
    if (keyboard.held[key] && keyboard.codes[key] != 0) keys[keyboard.codes[key]] = 1;
  }
}
