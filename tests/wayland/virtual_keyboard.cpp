// A keyboard for the Wayland tests: one virtual keyboard on the compositor's seat, kept for the
// whole run, with the keymap file given. Reads "down CODE" and "up CODE" lines (evdev key codes)
// on stdin and answers each with "ok" once the compositor has taken it; prints "ready" first.
// Ends at the end of its input.
//   virtual_keyboard KEYMAP_FILE   (WAYLAND_DISPLAY names the compositor, as for any client)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

struct Globals {
  wl_seat* seat = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  auto& globals = *static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals.seat == nullptr) {
    globals.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    globals.keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// The keymap as the compositor maps it: the text and its terminating NUL, in a file of its own.
int KeymapFile(const char* path, std::uint32_t& size) {
  int source = open(path, O_RDONLY | O_CLOEXEC);
  if (source < 0) return -1;
  struct stat status {};
  int copy = fstat(source, &status) == 0 ? memfd_create("keymap", MFD_CLOEXEC) : -1;
  size = static_cast<std::uint32_t>(status.st_size) + 1;
  bool written = copy >= 0 && ftruncate(copy, size) == 0;
  void* mapped = written ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, copy, 0) : MAP_FAILED;
  written = mapped != MAP_FAILED && read(source, mapped, size - 1) == status.st_size;
  if (mapped != MAP_FAILED) munmap(mapped, size);
  close(source);
  if (!written) {
    if (copy >= 0) close(copy);
    return -1;
  }
  return copy;
}

std::uint32_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s KEYMAP_FILE\n", argv[0]);
    return 2;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::perror("wl_display_connect");
    return 1;
  }
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  wl_display_roundtrip(display);
  if (globals.seat == nullptr || globals.keyboards == nullptr) {
    std::fprintf(stderr, "the compositor offers no %s\n", globals.seat == nullptr ? "seat" : "virtual keyboards");
    return 1;
  }
  std::uint32_t size = 0;
  int keymap = KeymapFile(argv[1], size);
  if (keymap < 0) {
    std::perror(argv[1]);
    return 1;
  }
  zwp_virtual_keyboard_v1* keyboard =
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.keyboards, globals.seat);
  zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, keymap, size);
  close(keymap);
  if (wl_display_roundtrip(display) < 0) {
    std::fprintf(stderr, "the compositor refused the keyboard (error %d)\n", wl_display_get_error(display));
    return 1;
  }
  std::cout << "ready" << std::endl;

  std::string verb;
  std::uint32_t code = 0;
  while (std::cin >> verb >> code) {
    if (verb != "down" && verb != "up") {
      std::fprintf(stderr, "unknown command %s\n", verb.c_str());
      return 2;
    }
    zwp_virtual_keyboard_v1_key(keyboard, NowMs(), code,
                                verb == "down" ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    if (wl_display_roundtrip(display) < 0) {
      std::fprintf(stderr, "the compositor dropped the keyboard (error %d)\n", wl_display_get_error(display));
      return 1;
    }
    std::cout << "ok" << std::endl;
  }
  zwp_virtual_keyboard_v1_destroy(keyboard);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
