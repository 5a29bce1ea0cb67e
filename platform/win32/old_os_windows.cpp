// Windows side of the platform: the single-instance lock, the font lookup, the log file and the
// clock.
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>

#include "os.h"
#include "platform.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002  // Windows 10 1803 on; older ones refuse it
#endif

InstanceLockResult TakeSingleInstanceLock(std::string& error) {
  // Never closed: the handle is the lock, and the kernel drops it with the process.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\porukami-single-instance");
  if (mutex == nullptr) {
    error = "cannot make the single-instance lock (error " + std::to_string(GetLastError()) + ")";
    return InstanceLockResult::kUnavailable;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return InstanceLockResult::kHeldByAnotherCopy;
  }
  return InstanceLockResult::kTaken;
}

bool FindJapaneseMonospaceFace(FontFace& face, std::string& error) {
  // MS Gothic, the fixed-pitch Japanese face every Windows has; it comes in one weight only.
  const char* windows_dir = std::getenv("WINDIR");
  const std::string file = std::string(windows_dir != nullptr ? windows_dir : "C:\\Windows") + "\\Fonts\\msgothic.ttc";
  if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
    error = "no fixed-pitch font with Japanese glyphs (" + file + " is missing)";
    return false;
  }
  face.file = file;
  face.index = 0;
  face.family = "MS Gothic";
  face.needs_emboldening = true;
  return true;
}

std::FILE* CreateLogFile() {
  DeleteFileW(L"Log.txt");
  // CREATE_NEW fails on anything planted after the delete, a link included.
  HANDLE handle = CreateFileW(L"Log.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_TEXT);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "w");
  if (file == nullptr) {
    _close(fd);
    return nullptr;
  }
  setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

std::int64_t MonotonicNowNs() {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return value.QuadPart;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<std::int64_t>(now.QuadPart / frequency * 1'000'000'000 +
                                   now.QuadPart % frequency * 1'000'000'000 / frequency);
}

void SleepUntilNs(std::int64_t deadline_ns) {
  // A high-resolution timer, where there is one, wakes within a fraction of a millisecond.
  static HANDLE timer =
      CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  const std::int64_t left_ns = deadline_ns - MonotonicNowNs();
  if (left_ns <= 0) return;
  if (timer != nullptr) {
    LARGE_INTEGER due;
    due.QuadPart = -(left_ns / 100);  // relative, in 100 ns units
    if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
      WaitForSingleObject(timer, INFINITE);
      return;
    }
  }
  Sleep(static_cast<DWORD>(left_ns / 1'000'000));
}

void SleepMilliseconds(int milliseconds) {
  if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}
