// The keys: SDL's keyboard state, mapped to set-1 codes by the letter each key types in the
// active layout. SDL never hears the key changes made during a window manager's grab (a drag
// of the title bar), so once the window has the keyboard again, the keys the X server has down
// stand in for SDL's state, key by key, until SDL hears of that key again.
#include "backend.h"
#include "linux_backend.h"
#include "scan_codes.h"

namespace {

enum class Held : std::uint8_t { kAsSdlSays, kDown, kUp };

struct Keys {
  std::uint8_t codes[SDL_NUM_SCANCODES] = {};
  Held held[SDL_NUM_SCANCODES] = {};
};

Keys keys;

void MapKeys() {
  SDL_Keycode typed[SDL_NUM_SCANCODES];
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    typed[scancode] = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
  }
  MapSdlKeysToSet1Codes(typed, keys.codes);
}

}  // namespace

void OpenKeys() {
  keys = Keys{};
  MapKeys();
  LogLine(
      "keys: SDL's key state, letters as the active layout types them; after a window manager's grab, the keys "
      "the X server has down");
}

void NoteKeyEvent(const SDL_Event& event) {
  if (event.type == SDL_KEYMAPCHANGED) {
    MapKeys();
    LogLine("keymap changed: letters as the new layout types them");
    return;
  }
  const SDL_Scancode scancode = event.key.keysym.scancode;
  if (scancode >= 0 && scancode < SDL_NUM_SCANCODES) keys.held[scancode] = Held::kAsSdlSays;
}

void ForgetHeldKeys() {
  for (Held& held : keys.held) held = Held::kAsSdlSays;
}

void ReadHeldKeysAgain() {
  XConnection* x = WorkingConnection();
  bool down[256];
  if (x == nullptr || !x->ReadHeldKeys(down)) return;
  x->HandleQueuedEvents();
  // By place on the keyboard: X key codes are Linux's evdev numbers plus 8, as current servers
  // number them.
  bool position_down[256] = {};
  for (int key = 8; key < 256; ++key) {
    if (down[key]) position_down[Set1CodeAtEvdevPosition(key - 8)] = true;
  }
  int count = 0;
  const Uint8* sdl_down = SDL_GetKeyboardState(&count);
  for (int scancode = 0; scancode < count && scancode < SDL_NUM_SCANCODES; ++scancode) {
    const std::uint8_t position = Set1CodeAtSdlPosition(static_cast<SDL_Scancode>(scancode));
    if (position == 0) continue;
    const bool server_down = position_down[position];
    keys.held[scancode] = server_down == (sdl_down[scancode] != 0) ? Held::kAsSdlSays
                          : server_down                            ? Held::kDown
                                                                   : Held::kUp;
  }
}

void ReadKeys(std::uint8_t out[256]) {
  int count = 0;
  const Uint8* sdl_down = SDL_GetKeyboardState(&count);
  for (int scancode = 0; scancode < count && scancode < SDL_NUM_SCANCODES; ++scancode) {
    const Held held = keys.held[scancode];
    const bool down = held == Held::kAsSdlSays ? sdl_down[scancode] != 0 : held == Held::kDown;
    if (down && keys.codes[scancode] != 0) out[keys.codes[scancode]] = 1;
  }
}
