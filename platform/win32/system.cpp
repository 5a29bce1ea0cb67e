// The system's services: the one-copy lock, the clock, the sleep, Log.txt and stderr.
#include "win32_backend.h"
// After windows.h, which they build on.
#include <fcntl.h>
#include <io.h>
#include <mmsystem.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "backend.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002  // Windows 10 1803 on; older ones refuse it
#endif

namespace {

// Per session: a kernel object, so simultaneous starts agree, and it is abandoned on a crash.
constexpr wchar_t kMutexName[] = L"Local\\porukami-single-instance";

HANDLE instance_mutex = nullptr;
HANDLE sleep_timer = nullptr;
bool stderr_connected = false;

// The path `handle` leads to, empty when the system cannot say.
std::wstring FinalPath(HANDLE handle) {
  wchar_t path[MAX_PATH * 2];
  const DWORD length = GetFinalPathNameByHandleW(handle, path, MAX_PATH * 2, FILE_NAME_NORMALIZED);
  return length > 0 && length < MAX_PATH * 2 ? std::wstring(path, length) : std::wstring();
}

// Deletes the last run's "Log.txt" if it is a plain file of the working directory; a link or
// junction planted in its place is left alone, and so is a name that leads elsewhere: Wine shows
// a Unix link as a plain file, and deleting that deletes the link's target. False if anything
// is left under the name.
bool DeleteLastLog() {
  HANDLE log =
      CreateFileW(L"Log.txt", DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (log == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  bool plain = GetFileInformationByHandleEx(log, FileAttributeTagInfo, &tag, sizeof tag) &&
               (tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
  if (plain) {
    HANDLE folder = CreateFileW(L".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    std::wstring expected = folder != INVALID_HANDLE_VALUE ? FinalPath(folder) : std::wstring();
    if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
    // A drive's root ends in a backslash already.
    if (!expected.empty() && expected.back() != L'\\') expected += L'\\';
    expected += L"Log.txt";
    const std::wstring actual = FinalPath(log);
    plain = !actual.empty() && CompareStringOrdinal(actual.c_str(), static_cast<int>(actual.size()), expected.c_str(),
                                                    static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  const bool deleted = plain && SetFileInformationByHandle(log, FileDispositionInfo, &disposition, sizeof disposition);
  CloseHandle(log);
  return deleted;
}

// A high-resolution timer wakes within a fraction of a millisecond; older systems get the plain
// one with the system timer raised to 1 ms for the rest of the run.
HANDLE SleepTimer() {
  if (sleep_timer == nullptr) {
    sleep_timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (sleep_timer == nullptr) {
      sleep_timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
      timeBeginPeriod(1);
    }
  }
  return sleep_timer;
}

}  // namespace

void LogWin32Error(const char* what) { LogLine("error: %s: error %lu", what, GetLastError()); }

std::string ToUtf8(const wchar_t* text) {
  char buffer[256];
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
  return length > 0 ? std::string(buffer) : std::string("?");
}

void ConnectStderr() {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  std::FILE* reopened = nullptr;
  stderr_connected = freopen_s(&reopened, "CONOUT$", "w", stderr) == 0;
}

// A console the game stays attached to would end it when closed.
void DisconnectStderr() {
  if (!stderr_connected) return;
  std::FILE* reopened = nullptr;
  freopen_s(&reopened, "NUL", "w", stderr);
  FreeConsole();
  stderr_connected = false;
}

InstanceLock TakeInstanceLock(std::string& where, std::string& error) {
  where = "mutex Local\\porukami-single-instance, one per session";
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
  if (mutex == nullptr) {
    error = "cannot make the single-instance lock (error " + std::to_string(GetLastError()) + ")";
    return InstanceLock::kUnavailable;
  }
  // Owning it, not its existence, is the lock: a copy that just looked at it leaves it existing
  // for a moment, and a crashed copy leaves it abandoned, which is as good as free.
  switch (WaitForSingleObject(mutex, 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
      instance_mutex = mutex;
      return InstanceLock::kTaken;
    case WAIT_TIMEOUT:
      CloseHandle(mutex);
      return InstanceLock::kHeldByAnotherCopy;
    default:
      error = "cannot take the single-instance lock (error " + std::to_string(GetLastError()) + ")";
      CloseHandle(mutex);
      return InstanceLock::kUnavailable;
  }
}

void ReleaseInstanceLock() {
  if (instance_mutex == nullptr) return;
  ReleaseMutex(instance_mutex);
  CloseHandle(instance_mutex);
  instance_mutex = nullptr;
}

std::FILE* CreateLogFile() {
  if (!DeleteLastLog()) return nullptr;
  // CREATE_NEW fails on anything planted after the delete, a link included; a reparse point is
  // never followed.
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
  // The C library buffers "line by line" in full, so unbuffered: a crash leaves every line.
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
  const std::int64_t left_ns = deadline_ns - MonotonicNowNs();
  if (left_ns <= 0) return;
  HANDLE timer = SleepTimer();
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
