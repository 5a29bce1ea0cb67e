// "Log.txt", the platform's diagnostic log. Every call is a no-op while no log is open.
#pragma once

#include <cstdio>

#include "platform.h"

// Starts the log anew in the working directory and routes SDL's own messages into it.
void OpenPlatformLog();
void ClosePlatformLog();

void LogLine(const char* format, ...) PORUKAMI_PRINTF_FORMAT(1, 2);

// Records that `what` failed, with SDL's error message.
void LogSdlError(const char* what);
