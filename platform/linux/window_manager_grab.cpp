#include "window_manager_grab.h"

#include <SDL_syswm.h>

void WindowManagerGrab::Watch(SDL_Window* window) {
  held_ = false;
  x_window_ = 0;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  x_window_ = info.info.x11.window;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#else
  (void)window;
#endif
}

bool WindowManagerGrab::Note(const SDL_SysWMmsg& message) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (message.subsystem != SDL_SYSWM_X11) return false;
  const XEvent& event = message.msg.x11.event;
  if (event.type != FocusIn && event.type != FocusOut) return false;
  const XFocusChangeEvent& focus = event.xfocus;
  // Pointer details tell of a pointer-root focus the window does not hold.
  if (focus.window != x_window_ || focus.detail == NotifyPointer || focus.detail == NotifyPointerRoot ||
      focus.detail == NotifyDetailNone) {
    return false;
  }
  const bool was_held = held_;
  if (event.type == FocusOut && focus.mode == NotifyGrab) {
    held_ = true;
  } else if (event.type == FocusIn) {
    // Focus given while the keyboard is grabbed (openbox's window cycling) reaches the window
    // only at the ungrab.
    held_ = focus.mode == NotifyWhileGrabbed;
  }
  return held_ != was_held;
#else
  (void)message;
  return false;
#endif
}
