// The system's part of the backend on Linux: the one-copy lock and Log.txt.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "backend.h"
#include "instance_lock.h"

std::FILE* CreateLogFile() {
  constexpr const char* kName = "Log.txt";
  if (unlink(kName) != 0 && errno != ENOENT) return nullptr;
  // O_EXCL with O_NOFOLLOW: a link or file planted after the unlink makes this fail instead.
  const int fd = open(kName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "w");
  if (file == nullptr) {
    close(fd);
    return nullptr;
  }
  setvbuf(file, nullptr, _IOLBF, 0);
  return file;
}

InstanceLock TakeInstanceLock(std::string& where, std::string& error) {
  const std::string display_name = DisplayLockName(ProcessDisplayEnvironment());
  std::string path;
  const InstanceLock taken = TakeSingleInstanceLock(display_name, path, error);
  where = display_name + ", locked in " + path;
  return taken;
}

void ReleaseInstanceLock() { ReleaseSingleInstanceLock(); }
