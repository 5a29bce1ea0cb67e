#include "instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// The open descriptor is the lock, on the file at lock_path.
int lock_fd = -1;
std::string lock_path;
// A copy that ends removes its lock file, so a copy may have opened one that is gone by the time
// it locks it: it tries the file now at the path again, this many times at most.
constexpr int kLockTries = 8;

// Letters, digits, '.', '_' and '-' as they are, every other byte as %XX: no '/' can reach the
// path, and two names stay two names.
std::string Escaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || c == '.' ||
        c == '_' || c == '-') {
      escaped += c;
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      escaped += '%';
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 15];
    }
  }
  return escaped;
}

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

// The host and number libxcb connects to; the screen is no part of the display.
std::string XDisplayName(const char* name) {
  char* host = nullptr;
  int number = 0;
  if (xcb_parse_display(name, &host, &number, nullptr) == 0) return "x11-unparsed-" + Escaped(name);
  const std::string_view host_name(host);
  // Both name the local socket.
  std::string lock_name = host_name.empty() || host_name == "unix" ? "x11-" : "x11-" + Escaped(host_name) + "-";
  std::free(host);
  return lock_name + std::to_string(number);
}

// A socket path depends on XDG_RUNTIME_DIR, the socket itself does not.
std::string WaylandDisplayName(const char* name, const char* runtime_dir) {
  const std::string socket_name = IsSet(name) ? name : "wayland-0";
  const std::string path =
      socket_name.front() == '/' || !IsSet(runtime_dir) ? socket_name : std::string(runtime_dir) + "/" + socket_name;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return "wayland-unreachable-" + Escaped(path);
  return "wayland-" + std::to_string(info.st_dev) + "-" + std::to_string(info.st_ino);
}

}  // namespace

DisplayEnvironment ProcessDisplayEnvironment() {
  return DisplayEnvironment{std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                            std::getenv("XDG_RUNTIME_DIR")};
}

std::string DisplayLockName(const DisplayEnvironment& environment) {
  // SDL takes the drivers named, in order, else X11 before Wayland; the first named decides here.
  std::string_view driver;
  if (IsSet(environment.video_driver)) {
    driver = environment.video_driver;
    driver = driver.substr(0, driver.find(','));
  } else {
    driver = IsSet(environment.x_display) ? "x11" : "wayland";
  }
  if (driver == "wayland") return WaylandDisplayName(environment.wayland_display, environment.runtime_dir);
  if (driver == "x11") {
    // In a Wayland session the compositor's Xwayland is the same desktop: a copy on either
    // driver names it by the session's Wayland display, where that socket is there.
    if (IsSet(environment.wayland_display)) {
      std::string wayland = WaylandDisplayName(environment.wayland_display, environment.runtime_dir);
      if (wayland.rfind("wayland-unreachable-", 0) != 0) return wayland;
    }
    return XDisplayName(IsSet(environment.x_display) ? environment.x_display : "");
  }
  return "sdl-" + Escaped(driver);
}

namespace {

// One try at the lock file at `path`: kTaken with `fd` set, or why not. `gone` when the file
// locked was removed meanwhile by the copy that held it.
InstanceLock TryLock(const std::string& path, int& fd, bool& gone, std::string& error) {
  gone = false;
  fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot open the lock file " + path + ": " + std::strerror(errno);
    return InstanceLock::kUnavailable;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid()) {
    // In a shared /tmp another user could have planted it.
    close(fd);
    error = "the lock file " + path + " is not a file of this user";
    return InstanceLock::kUnavailable;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int lock_errno = errno;
    close(fd);
    if (lock_errno == EWOULDBLOCK) return InstanceLock::kHeldByAnotherCopy;
    error = "cannot lock " + path + ": " + std::strerror(lock_errno);
    return InstanceLock::kUnavailable;
  }
  struct stat at_path;
  gone = lstat(path.c_str(), &at_path) != 0 || at_path.st_dev != info.st_dev || at_path.st_ino != info.st_ino;
  if (gone) close(fd);
  return InstanceLock::kTaken;
}

}  // namespace

InstanceLock TakeSingleInstanceLock(const std::string& display_name, std::string& path, std::string& error) {
  // Not $XDG_RUNTIME_DIR: two copies started with different environments must still see each
  // other, and a stale value must not stop the game.
  path = "/tmp/porukami-" + std::to_string(getuid()) + "-" + display_name + ".lock";
  for (int tries = 0; tries < kLockTries; ++tries) {
    int fd = -1;
    bool gone = false;
    const InstanceLock taken = TryLock(path, fd, gone, error);
    if (taken != InstanceLock::kTaken) return taken;
    if (!gone) {
      lock_fd = fd;
      lock_path = path;
      return InstanceLock::kTaken;
    }
  }
  error = "the lock file " + path + " was removed under this copy " + std::to_string(kLockTries) + " times";
  return InstanceLock::kUnavailable;
}

void ReleaseSingleInstanceLock() {
  if (lock_fd < 0) return;
  // Removed while still locked: every display's session would leave one more file behind. A
  // copy that opened it meanwhile finds it gone once it has it locked, and tries again.
  unlink(lock_path.c_str());
  close(lock_fd);
  lock_fd = -1;
}
