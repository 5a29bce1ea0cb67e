// The lock that marks the running copy of the game: one per user and display, since a copy is
// found by its window and a window belongs to one display.
#pragma once

#include <string>

#include "backend.h"

// The environment variables that pick the display SDL will open, null where unset.
struct DisplayEnvironment {
  const char* video_driver = nullptr;  // SDL_VIDEODRIVER
  const char* x_display = nullptr;     // DISPLAY
  const char* wayland_display = nullptr;
  const char* runtime_dir = nullptr;  // XDG_RUNTIME_DIR
};

DisplayEnvironment ProcessDisplayEnvironment();

// One name for the display SDL will open, the same for every way of naming it (":0", ":0.0" and
// "unix:0"; a Wayland socket by its device and inode; Xwayland by its session's Wayland socket),
// made of file-name-safe characters only.
std::string DisplayLockName(const DisplayEnvironment& environment);

// Takes the lock for `display_name`; the kernel drops it on a crash too. `path` is the lock
// file's; `error` says why when the result is kUnavailable.
InstanceLock TakeSingleInstanceLock(const std::string& display_name, std::string& path, std::string& error);

// Lets another copy start, and removes the lock file; a no-op when the lock is not held.
void ReleaseSingleInstanceLock();
