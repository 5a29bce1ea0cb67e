// The browser as the system: the performance clock, sleeps as timers, the log as console lines,
// and the one-copy lock as a Web Lock of the page's origin.
#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "backend.h"

namespace {

enum LockOutcome { kLockTaken = 0, kLockHeld = 1, kLockFailed = 2 };

// The JavaScript pieces keep their own layout.
// clang-format off
// A copy runs while it holds the origin's Web Lock "porukami"; the browser lets it go when the
// tab closes or reloads. Web Locks exist only in a secure context (https, or a page of this
// machine): elsewhere the pages of the origin ask one another over a BroadcastChannel, which a
// copy started in the same moment as another can miss.
EM_ASYNC_JS(int, RequestInstanceLock, (), {
  if (navigator.locks) {
    Module.lockWhere = 'the Web Lock "porukami" of ' + location.origin;
    return await new Promise(resolve => {
      navigator.locks.request('porukami', {ifAvailable: true}, lock => {
        if (!lock) {
          resolve(1);
          return;
        }
        resolve(0);
        return new Promise(release => { Module.releaseInstanceLock = release; });
      }).catch(error => {
        Module.lockError = 'the Web Lock cannot be asked for: ' + error;
        resolve(2);
      });
    });
  }
  Module.lockWhere = 'a BroadcastChannel "porukami" of ' + location.origin +
                     ' (no Web Locks outside a secure context; copies started together may both run)';
  const channel = new BroadcastChannel('porukami');
  const answered = await new Promise(resolve => {
    channel.onmessage = message => { if (message.data === 'runs') resolve(true); };
    channel.postMessage('who runs');
    setTimeout(() => resolve(false), 250);
  });
  if (answered) {
    channel.close();
    return 1;
  }
  channel.onmessage = message => { if (message.data === 'who runs') channel.postMessage('runs'); };
  Module.releaseInstanceLock = () => channel.close();
  return 0;
});

EM_JS(void, TellAlreadyRunning, (), {
  document.getElementById('status').textContent = 'porukami already runs in another tab or window of this browser.';
});

EM_JS(int, LockTextLength, (bool error), { return lengthBytesUTF8(error ? Module.lockError : Module.lockWhere); });

EM_JS(void, CopyLockText, (bool error, char* out, int size), {
  stringToUTF8(error ? Module.lockError : Module.lockWhere, out, size);
});

EM_JS(void, LetInstanceLockGo, (), {
  if (Module.releaseInstanceLock) Module.releaseInstanceLock();
  Module.releaseInstanceLock = null;
});

EM_JS(void, StartLog, (), {
  Module.logLines = [];
});

EM_JS(void, ConsoleLine, (const char* text, int length), {
  const line = UTF8ToString(text, length);
  Module.logLines.push(line);
  console.log(line);
});
// clang-format on

std::string LockText(bool error) {
  std::string text(static_cast<std::size_t>(LockTextLength(error)) + 1, '\0');
  CopyLockText(error, text.data(), static_cast<int>(text.size()));
  text.pop_back();
  return text;
}

// The log's bytes up to the end of the line being written.
struct LogLineBuffer {
  char bytes[4096];
  std::size_t used = 0;
};
LogLineBuffer log_line;

ssize_t WriteLog(void*, const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != '\n' && log_line.used < sizeof log_line.bytes) log_line.bytes[log_line.used++] = bytes[i];
    if (bytes[i] != '\n') continue;
    ConsoleLine(log_line.bytes, static_cast<int>(log_line.used));
    log_line.used = 0;
  }
  return static_cast<ssize_t>(size);
}

}  // namespace

std::int64_t MonotonicNowNs() { return static_cast<std::int64_t>(emscripten_get_now() * 1e6); }

void SleepUntilNs(std::int64_t deadline_ns) {
  for (std::int64_t now = MonotonicNowNs(); now < deadline_ns; now = MonotonicNowNs()) {
    emscripten_sleep(static_cast<unsigned>(std::ceil(static_cast<double>(deadline_ns - now) / 1e6)));
  }
}

// The page's Log.txt is its console: each line the layer writes goes there whole, and into
// Module.logLines, which starts empty with each run.
std::FILE* CreateLogFile() {
  StartLog();
  log_line.used = 0;
  std::FILE* file = fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, WriteLog, nullptr, nullptr});
  if (file != nullptr) std::setvbuf(file, nullptr, _IOLBF, 0);
  return file;
}

InstanceLock TakeInstanceLock(std::string& where, std::string& error) {
  switch (RequestInstanceLock()) {
    case kLockTaken:
      where = LockText(false);
      return InstanceLock::kTaken;
    case kLockHeld:
      TellAlreadyRunning();
      return InstanceLock::kHeldByAnotherCopy;
    default:
      error = LockText(true);
      return InstanceLock::kUnavailable;
  }
}

void ReleaseInstanceLock() { LetInstanceLockGo(); }
