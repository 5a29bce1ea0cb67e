// What the SDL layer needs from the operating system beyond SDL.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

enum class InstanceLockResult { kTaken, kHeldByAnotherCopy, kUnavailable };

// Takes the lock that marks the running copy of the game, held until the process ends (the
// kernel drops it on a crash too). `error` says why when the result is kUnavailable.
InstanceLockResult TakeSingleInstanceLock(std::string& error);

struct FontFace {
  std::string file;
  int index = 0;
  std::string family;
  // The face has no weight of 600 or more, so the bold style is to be made from the regular one.
  bool needs_emboldening = false;
};

// Finds a fixed-pitch face with Japanese glyphs; false with `error` set when there is none.
bool FindJapaneseMonospaceFace(FontFace& face, std::string& error);

// Removes "Log.txt" in the working directory and creates it anew without following a symbolic
// link; nullptr when the directory does not allow it.
std::FILE* CreateLogFile();

std::int64_t MonotonicNowNs();

// Sleeps until the monotonic clock reaches `deadline_ns`.
void SleepUntilNs(std::int64_t deadline_ns);
