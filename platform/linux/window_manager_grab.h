// Whether the window manager has taken the keyboard from the window: while it moves or sizes
// the window, or shows its window menu. On X11 that shows only in focus events of the grab
// modes, which SDL drops, so the raw X events are read here.
#pragma once

#include <SDL.h>

class WindowManagerGrab {
 public:
  // Starts reading `window`'s raw X events; does nothing under other video drivers.
  void Watch(SDL_Window* window);
  // Takes note of one SDL_SYSWMEVENT; true when the grab began or ended with it.
  bool Note(const SDL_SysWMmsg& message);
  bool held() const { return held_; }

 private:
  unsigned long x_window_ = 0;
  bool held_ = false;
};
