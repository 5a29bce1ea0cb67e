#include "x_keyboard.h"

#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
// Xlib's interface for extensions: the converters it runs on each event it reads.
#include <X11/Xlibint.h>
#include <X11/keysym.h>

#include "scan_codes.h"

namespace {

// X key codes run up to 255; evdev's numbers are 8 less.
constexpr int kKeyCodes = 256;
constexpr int kEvdevOffset = 8;

using EventConverter = Bool (*)(Display*, XEvent*, xEvent*);

struct XKeyboard {
  Display* display = nullptr;
  EventConverter convert_press = nullptr;
  EventConverter convert_release = nullptr;
  bool held[kKeyCodes] = {};
  bool changed = true;
  std::uint8_t codes[kKeyCodes] = {};
};

XKeyboard keyboard;

// Xlib calls these, with the display locked, for every key event it reads, whichever call reads
// it; so they note the key and keep the event out of the queue, and call nothing of Xlib's.
Bool TakeKeyEvent(EventConverter convert, Display* display, XEvent* event, xEvent* wire) {
  if (convert(display, event, wire) && event->xkey.keycode < kKeyCodes) {
    keyboard.held[event->xkey.keycode] = event->type == KeyPress;
    keyboard.changed = true;
  }
  return False;
}

Bool TakeKeyPress(Display* display, XEvent* event, xEvent* wire) {
  return TakeKeyEvent(keyboard.convert_press, display, event, wire);
}

Bool TakeKeyRelease(Display* display, XEvent* event, xEvent* wire) {
  return TakeKeyEvent(keyboard.convert_release, display, event, wire);
}

}  // namespace

bool OpenXKeyboard(SDL_Window* window) {
  CloseXKeyboard();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
  keyboard = XKeyboard{};
  keyboard.display = info.info.x11.display;
  // A held key then repeats as presses alone, never as a release and a press.
  XkbSetDetectableAutoRepeat(keyboard.display, True, nullptr);
  keyboard.convert_press = XESetWireToEvent(keyboard.display, KeyPress, TakeKeyPress);
  keyboard.convert_release = XESetWireToEvent(keyboard.display, KeyRelease, TakeKeyRelease);
  UpdateXKeyMap();
  return true;
}

void CloseXKeyboard() {
  if (keyboard.display == nullptr) return;
  XESetWireToEvent(keyboard.display, KeyPress, keyboard.convert_press);
  XESetWireToEvent(keyboard.display, KeyRelease, keyboard.convert_release);
  keyboard.display = nullptr;
}

bool XKeyboardIsOpen() { return keyboard.display != nullptr; }

void UpdateXKeyMap() {
  if (keyboard.display == nullptr) return;
  XkbStateRec xkb_state{};
  const int group = XkbGetState(keyboard.display, XkbUseCoreKbd, &xkb_state) == Success ? xkb_state.group : 0;
  std::uint8_t position[kKeyCodes] = {};
  char letter[kKeyCodes] = {};
  for (int key = kEvdevOffset; key < kKeyCodes; ++key) {
    position[key] = Set1CodeAtEvdevPosition(key - kEvdevOffset);
    const KeySym typed = XkbKeycodeToKeysym(keyboard.display, static_cast<KeyCode>(key), group, 0);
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
  for (int key = 0; key < kKeyCodes; ++key) keyboard.held[key] = (down[key / 8] >> (key % 8)) & 1;
  keyboard.changed = true;
}

bool TakeXKeysChanged() {
  const bool changed = keyboard.display != nullptr && keyboard.changed;
  keyboard.changed = false;
  return changed;
}

void MarkHeldXKeys(std::uint8_t keys[256]) {
  for (int key = 0; key < kKeyCodes; ++key) {
    if (keyboard.held[key] && keyboard.codes[key] != 0) keys[keyboard.codes[key]] = 1;
  }
}
