// What the SDL layer needs from Linux (or macOS) beyond SDL: the lock and the font lookup.
#pragma once

#include <string>

enum class InstanceLockResult { kTaken, kHeldByAnotherCopy, kUnavailable };

// Takes the lock that marks the running copy of the game, one per user whatever the environment;
// the kernel drops it on a crash too. `error` says why when the result is kUnavailable.
InstanceLockResult TakeSingleInstanceLock(std::string& error);

// Lets another copy start; a no-op when the lock is not held.
void ReleaseSingleInstanceLock();

struct FontFace {
  std::string file;
  int index = 0;
  std::string family;
  // The face has no weight of 600 or more, so the bold style is to be made from the regular one.
  bool needs_emboldening = false;
};

// Finds a fixed-pitch face with Japanese glyphs; false with `error` set when there is none.
bool FindJapaneseMonospaceFace(FontFace& face, std::string& error);
