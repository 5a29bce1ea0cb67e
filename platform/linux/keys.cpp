// The keys, mapped to set-1 codes by the letter each key types in the active layout. On X11 the
// window's key events come to the backend's X connection and not to SDL's: for each one SDL's
// pump makes several system calls and sets a window property, which the X server reports back,
// and under steady typing that cost more than the rest of the frame. Elsewhere, and once that
// connection fails, they are SDL's keyboard state.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
// xcb-xkb names a member "explicit", which C++ reserves.
#define explicit explicit_member
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

#include "backend.h"
#include "linux_backend.h"
#include "scan_codes.h"

namespace {

// X key codes are Linux's evdev numbers plus 8, as current servers number them.
constexpr int kEvdevOffset = 8;
constexpr int kXKeyCodes = 256;

enum class Held : std::uint8_t { kAsSdlSays, kDown, kUp };

struct Keys {
  // The window's key events come to the X connection.
  bool on_x = false;
  // What SDL's connection asked of the window, key events included, to give back.
  long sdl_event_mask = 0;
  bool x_down[kXKeyCodes] = {};
  std::uint8_t x_codes[kXKeyCodes] = {};
  // SDL's keys: SDL never hears the key changes made during a window manager's grab (a drag of
  // the title bar), so once the window has the keyboard again, the keys the X server has down
  // stand in for SDL's state, key by key, until SDL hears of that key again.
  std::uint8_t sdl_codes[SDL_NUM_SCANCODES] = {};
  Held sdl_held[SDL_NUM_SCANCODES] = {};
};

Keys keys;

void MapSdlKeys() {
  SDL_Keycode typed[SDL_NUM_SCANCODES];
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    typed[scancode] = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
  }
  MapSdlKeysToSet1Codes(typed, keys.sdl_codes);
}

// Through Xlib's XKB calls on SDL's connection, which work out the levels.
void MapXKeys() {
  Display* display = SdlDisplay();
  XkbStateRec xkb_state{};
  const int group = XkbGetState(display, XkbUseCoreKbd, &xkb_state) == Success ? xkb_state.group : 0;
  std::uint8_t position[kXKeyCodes] = {};
  char letter[kXKeyCodes] = {};
  for (int key = kEvdevOffset; key < kXKeyCodes; ++key) {
    position[key] = Set1CodeAtEvdevPosition(key - kEvdevOffset);
    const KeySym typed = XkbKeycodeToKeysym(display, static_cast<KeyCode>(key), group, 0);
    if (typed >= XK_a && typed <= XK_z) letter[key] = static_cast<char>('a' + (typed - XK_a));
    if (typed >= XK_A && typed <= XK_Z) letter[key] = static_cast<char>('a' + (typed - XK_A));
  }
  MapKeysToSet1Codes(position, letter, kXKeyCodes, keys.x_codes);
}

// Takes the window's key events to the X connection, a held key repeating as presses alone;
// false, with `why_not` set, where the server cannot.
bool TakeKeysToX(XConnection& x, std::string& why_not) {
  xcb_connection_t* const c = x.connection();
  const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
  XWindowAttributes attributes;
  if (xkb == nullptr || !xkb->present) {
    why_not = "the X server offers no XKEYBOARD";
    return false;
  }
  if (XGetWindowAttributes(SdlDisplay(), x.window(), &attributes) == 0) {
    why_not = "the window's event mask is unknown";
    return false;
  }
  // Each client asks for the keyboard extension before using it.
  xcb_xkb_use_extension_reply_t* use =
      xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
  const bool extension_used = use != nullptr && use->supported;
  std::free(use);
  // Without it a held key repeats as a release and a press.
  constexpr std::uint32_t kDetectable = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
  xcb_xkb_per_client_flags_reply_t* flags =
      extension_used
          ? xcb_xkb_per_client_flags_reply(
                c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, kDetectable, kDetectable, 0, 0, 0), nullptr)
          : nullptr;
  const bool detectable = flags != nullptr && (flags->value & kDetectable) != 0;
  std::free(flags);
  if (!detectable) {
    why_not = extension_used ? "the X server offers no detectable auto-repeat" : "the X server refuses its XKEYBOARD";
    return false;
  }
  if (!x.SelectKeyEvents(why_not)) return false;
  keys.sdl_event_mask = attributes.your_event_mask;
  // Taken here first, so that no key goes unseen in between.
  XSelectInput(SdlDisplay(), x.window(), keys.sdl_event_mask & ~(KeyPressMask | KeyReleaseMask));
  XFlush(SdlDisplay());
  return true;
}

}  // namespace

void OpenKeys() {
  keys = Keys{};
  MapSdlKeys();
  std::string why_not = "not on X11";
  XConnection* x = WorkingConnection();
  if (x != nullptr && TakeKeysToX(*x, why_not)) {
    keys.on_x = true;
    MapXKeys();
    LogLine("keys: read on the backend's X connection, letters as the active layout types them");
  } else {
    LogLine(
        "keys: SDL's key state (%s), letters as the active layout types them; after a window manager's grab, the keys "
        "the X server has down",
        why_not.c_str());
  }
}

void GiveKeysBackToSdl() {
  if (!keys.on_x) return;
  keys.on_x = false;
  XSelectInput(SdlDisplay(), GameXWindow(), keys.sdl_event_mask);
  XFlush(SdlDisplay());
  MapSdlKeys();
}

void NoteXKey(int key_code, bool down) {
  if (key_code >= 0 && key_code < kXKeyCodes) keys.x_down[key_code] = down;
}

void NoteKeyEvent(const SDL_Event& event) {
  if (event.type == SDL_KEYMAPCHANGED) {
    MapSdlKeys();
    if (keys.on_x) MapXKeys();
    LogLine("keymap changed: letters as the new layout types them");
    return;
  }
  const SDL_Scancode scancode = event.key.keysym.scancode;
  if (scancode >= 0 && scancode < SDL_NUM_SCANCODES) keys.sdl_held[scancode] = Held::kAsSdlSays;
}

void ForgetHeldKeys() {
  for (bool& down : keys.x_down) down = false;
  for (Held& held : keys.sdl_held) held = Held::kAsSdlSays;
}

void ReadHeldKeysAgain() {
  XConnection* x = WorkingConnection();
  bool down[kXKeyCodes];
  if (x == nullptr || !x->ReadHeldKeys(down)) return;
  x->HandleQueuedEvents();
  if (keys.on_x) {
    for (int key = 0; key < kXKeyCodes; ++key) keys.x_down[key] = down[key];
    return;
  }
  // By place on the keyboard.
  bool position_down[256] = {};
  for (int key = kEvdevOffset; key < kXKeyCodes; ++key) {
    if (down[key]) position_down[Set1CodeAtEvdevPosition(key - kEvdevOffset)] = true;
  }
  int count = 0;
  const Uint8* sdl_down = SDL_GetKeyboardState(&count);
  for (int scancode = 0; scancode < count && scancode < SDL_NUM_SCANCODES; ++scancode) {
    const std::uint8_t position = Set1CodeAtSdlPosition(static_cast<SDL_Scancode>(scancode));
    if (position == 0) continue;
    const bool server_down = position_down[position];
    keys.sdl_held[scancode] = server_down == (sdl_down[scancode] != 0) ? Held::kAsSdlSays
                              : server_down                            ? Held::kDown
                                                                       : Held::kUp;
  }
}

void ReadKeys(std::uint8_t out[256]) {
  if (keys.on_x) {
    for (int key = 0; key < kXKeyCodes; ++key) {
      if (keys.x_down[key] && keys.x_codes[key] != 0) out[keys.x_codes[key]] = 1;
    }
    return;
  }
  int count = 0;
  const Uint8* sdl_down = SDL_GetKeyboardState(&count);
  for (int scancode = 0; scancode < count && scancode < SDL_NUM_SCANCODES; ++scancode) {
    const Held held = keys.sdl_held[scancode];
    const bool down = held == Held::kAsSdlSays ? sdl_down[scancode] != 0 : held == Held::kDown;
    if (down && keys.sdl_codes[scancode] != 0) out[keys.sdl_codes[scancode]] = 1;
  }
}
