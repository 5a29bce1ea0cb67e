/*
 * Keeps a table of the keys held on the window, fed by X key events read on the layer's own
 * connection in place of SDL's. Opening selects the events there first and then takes them out of
 * SDL's mask; closing restores the mask saved in between. Take and ReadHeld write the table by X
 * key code, UpdateKeyMap fills a second table from key code to scan code, and MarkHeld joins the
 * two for the caller. A shared changed flag tells a caller when that joined result may differ from
 * the last one.
 */
#include "x_key_source.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
// xcb-xkb names a member "explicit", which C++ reserves.
#define explicit explicit_member
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

#include "scan_codes.h"

namespace {

// evdev's numbers are 8 less than X's key codes.
constexpr int kEvdevOffset = 8;

}  // namespace

// Works as a chain of checks, with connection_ set once all have passed. A failure thus leaves the
// object closed, and Close has nothing to undo.
bool XKeySource::Open(XConnection& connection, std::string& why_not) {
  Close();
  xcb_connection_t* const c = connection.connection();
  const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
  XWindowAttributes attributes;
  if (xkb == nullptr || !xkb->present) {
    why_not = "the X server offers no XKEYBOARD";
    return false;
  }
  // your_event_mask is what the asking client itself selected. Asked through SDL's display, it
  // gives SDL's mask, which Close needs to put back.
  if (XGetWindowAttributes(connection.sdl_display(), connection.window(), &attributes) == 0) {
    why_not = "the window's event mask is unknown";
    return false;
  }
  const std::uint32_t key_events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
  // X keeps one event mask per client and window, so this selection leaves SDL's alone. The
  // checked form waits for the server's verdict; the error is kept until the auto-repeat answer is
  // in, so that one branch cleans up after both.
  xcb_generic_error_t* refused = xcb_request_check(
      c, xcb_change_window_attributes_checked(c, connection.window(), XCB_CW_EVENT_MASK, &key_events));
  // Each client asks for the keyboard extension before using it.
  xcb_xkb_use_extension_reply_t* use =
      xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
  const bool extension_used = use != nullptr && use->supported;
  std::free(use);
  // Without it a held key repeats as a release and a press.
  constexpr std::uint32_t kDetectable = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
  // The first kDetectable names the flag to change, the second its new value. The reply carries
  // the flags as they now stand, so a server that ignores the wish is noticed below.
  xcb_xkb_per_client_flags_reply_t* flags =
      extension_used
          ? xcb_xkb_per_client_flags_reply(
                c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, kDetectable, kDetectable, 0, 0, 0), nullptr)
          : nullptr;
  const bool detectable = flags != nullptr && (flags->value & kDetectable) != 0;
  std::free(flags);
  if (refused != nullptr || !detectable) {
    why_not = refused != nullptr ? "the window's key events cannot be selected"
              : extension_used   ? "the X server offers no detectable auto-repeat"
                                 : "the X server refuses its XKEYBOARD version";
    std::free(refused);
    // The key selection may have succeeded though auto-repeat did not. An empty mask withdraws it,
    // and the flush sends that now, since no reply is waited for here.
    const std::uint32_t no_events = 0;
    xcb_change_window_attributes(c, connection.window(), XCB_CW_EVENT_MASK, &no_events);
    xcb_flush(c);
    return false;
  }
  // Set before UpdateKeyMap below, which returns at once while there is no connection.
  connection_ = &connection;
  sdl_event_mask_ = attributes.your_event_mask;
  for (bool& held : held_) held = false;
  connection.Listen(this);
  // Taken here first, so that no key goes unseen in between.
  XSelectInput(connection.sdl_display(), connection.window(), sdl_event_mask_ & ~(KeyPressMask | KeyReleaseMask));
  // Xlib buffers the new mask; until it is sent, SDL goes on receiving the keys as well.
  XFlush(connection.sdl_display());
  UpdateKeyMap();
  return true;
}

// Does nothing when not open, so Open and the destructor can call it freely. The held keys and the
// code table stay as they were.
void XKeySource::Close() {
  if (connection_ == nullptr) return;
  XSelectInput(connection_->sdl_display(), connection_->window(), sdl_event_mask_);
  connection_->StopListening(this);
  connection_ = nullptr;
}

// Bit 7 of the type marks an event another client sent; masking it off lets both sorts through. A
// release has the same layout as a press, so one cast serves both, and detail, a single byte,
// cannot run past the 256 entries.
void XKeySource::Take(const xcb_generic_event_t& event) {
  const int type = event.response_type & 0x7f;
  if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return;
  held_[reinterpret_cast<const xcb_key_press_event_t&>(event).detail] = type == XCB_KEY_PRESS;
  changed_ = true;
}

// Gathers two facts for each key code: its place on the keyboard and the letter it types in the
// active group, unshifted. For instance key code 38 is evdev 30, the A key of a US layout; under a
// French layout the same place gives the letter q. It must run again when the layout changes, as
// the group is read just here.
void XKeySource::UpdateKeyMap() {
  if (connection_ == nullptr) return;
  // The map is asked on SDL's connection, through Xlib's XKB calls, which work out the levels.
  Display* display = connection_->sdl_display();
  XkbStateRec xkb_state{};
  const int group = XkbGetState(display, XkbUseCoreKbd, &xkb_state) == Success ? xkb_state.group : 0;
  std::uint8_t position[kKeyCodes] = {};
  char letter[kKeyCodes] = {};
  for (int key = kEvdevOffset; key < kKeyCodes; ++key) {
    position[key] = Set1CodeAtEvdevPosition(key - kEvdevOffset);
    const KeySym typed = XkbKeycodeToKeysym(display, static_cast<KeyCode>(key), group, 0);
    // Letters outside a to z leave the entry 0. A layout whose first level gives capitals is
    // folded to small letters by the next line.
    if (typed >= XK_a && typed <= XK_z) letter[key] = static_cast<char>('a' + (typed - XK_a));
    if (typed >= XK_A && typed <= XK_Z) letter[key] = static_cast<char>('a' + (typed - XK_A));
  }
  MapKeysToSet1Codes(position, letter, kKeyCodes, codes_);
  changed_ = true;
}

// Clears the local note alone. A key still down counts again once another press comes for it or
// ReadHeld asks the server.
void XKeySource::ReleaseAll() {
  for (bool& held : held_) held = false;
  changed_ = true;
}

// Replaces the whole table by the server's own view, at the cost of a round trip. Without an
// answer the table and the changed flag stay untouched.
void XKeySource::ReadHeld() {
  if (connection_ == nullptr) return;
  xcb_connection_t* const c = connection_->connection();
  xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
  if (keymap == nullptr) return;
  // The reply is a bitmap of 32 bytes, lowest bit first: key code 38 is byte 4, bit 6.
  for (int key = 0; key < kKeyCodes; ++key) held_[key] = (keymap->keys[key / 8] >> (key % 8)) & 1;
  std::free(keymap);
  changed_ = true;
}

// Reading the flag clears it. It starts out true, so the first call reports a change even before a
// key event.
bool XKeySource::TakeChanged() {
  const bool changed = changed_;
  changed_ = false;
  return changed;
}

// Sets entries and clears none, so the caller starts from a cleared array if it wants this
// source's keys alone. Code 0 stands for a key without a scan code and is skipped; where two keys
// share a code, either one held is enough.
void XKeySource::MarkHeld(std::uint8_t keys[256]) {
  for (int key = 0; key < kKeyCodes; ++key) {
    if (held_[key] && codes_[key] != 0) keys[codes_[key]] = 1;
  }
}
