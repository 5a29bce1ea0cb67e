// "Log.txt", the platform's diagnostic log. Every call is a no-op while no log is open.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform.h"

class FrameStats;

// Removes "Log.txt" in the working directory and creates it anew, never through a planted link;
// nullptr when the directory does not allow it. One per system.
std::FILE* CreateLogFile();

// Starts the log anew in the working directory; false when it cannot be written.
bool OpenPlatformLog();
void ClosePlatformLog();

void LogLine(const char* format, ...) PORUKAMI_PRINTF_FORMAT(1, 2);

// The frames presented and the intervals between them, with the pacing that was used.
void LogFrameStatistics(std::int64_t frames_presented, const FrameStats& stats, const char* pacing);
