/*
 * Checks how a display environment becomes a lock name, and how the lock of that name is taken and
 * released. The naming tests compare results: environments that reach one display must give one
 * name, and different displays different names. The Wayland test needs real socket files, which it
 * makes in a temporary directory. The lock tests work on files under names of their own and follow
 * one order: take, try again, release, take again.
 */
#include "instance_lock.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A driver left at null stands for an environment that names none.
DisplayEnvironment X(const char* display, const char* driver = nullptr) {
  DisplayEnvironment environment;
  environment.video_driver = driver;
  environment.x_display = display;
  return environment;
}

TEST(DisplayLockNameTest, NamesOfOneXDisplayAreOneName) {
  const std::string local = DisplayLockName(X(":0"));
  EXPECT_EQ(local, "x11-0");
  // A screen number after the dot and the local host spelled "unix" do not make another display.
  for (const char* same : {":0.0", "unix:0", "unix:0.1", "unix/:0"}) EXPECT_EQ(DisplayLockName(X(same)), local) << same;
  EXPECT_EQ(DisplayLockName(X(":0", "x11")), local);
  // ":10" begins like a lock for display 1 and ends in 0, so the whole number has to count.
  for (const char* other : {":1", "otherhost:0", ":10"}) EXPECT_NE(DisplayLockName(X(other)), local) << other;
}

TEST(DisplayLockNameTest, NoNameCanLeaveTheLockDirectory) {
  for (const char* hostile : {"../../etc/x:0", "a/b:0", "x:0/../..", "..", "a b:3"}) {
    const std::string name = DisplayLockName(X(hostile));
    EXPECT_EQ(name.find('/'), std::string::npos) << hostile << " gave " << name;
    EXPECT_EQ(name.find(' '), std::string::npos) << hostile << " gave " << name;
    EXPECT_NE(name.substr(0, 3), "..") << hostile;
  }
  // An input that already looks escaped must not meet the escaped form of another, or two displays
  // would share one lock.
  EXPECT_NE(DisplayLockName(X("a%2Fb:0")), DisplayLockName(X("a/b:0")));
}

TEST(DisplayLockNameTest, TheDriverSdlTakesDecides) {
  DisplayEnvironment both = X(":3");
  // No socket exists at this path, so with no driver named the X display gives the name.
  both.wayland_display = "/nonexistent/wayland-9";
  EXPECT_EQ(DisplayLockName(both), "x11-3");
  both.video_driver = "wayland,x11";
  // rfind from position 0 can match only at the start, so this is a prefix test. The first driver
  // in the list decides.
  EXPECT_NE(DisplayLockName(both).rfind("wayland-", 0), std::string::npos);
  both.video_driver = "kmsdrm";
  EXPECT_EQ(DisplayLockName(both), "sdl-kmsdrm");
}

// A Wayland socket, reached through two runtime directories (one a link to the other) and an
// absolute name, is one display; another socket is another.
TEST(DisplayLockNameTest, AWaylandDisplayIsItsSocket) {
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char directory_template[] = "/tmp/porukami-wayland-test.XXXXXX";
  ASSERT_NE(mkdtemp(directory_template), nullptr);
  const std::filesystem::path directory = directory_template;
  const auto make_socket = [](const std::filesystem::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte is held back so that the zeroed address keeps its terminator.
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    // Binding creates the socket file. Nothing listens on it, so the name has to come from the
    // file alone.
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return fd;
  };
  const int first = make_socket(directory / "wayland-0");
  const int second = make_socket(directory / "wayland-1");
  // The link points at its own parent, so link/wayland-0 is the same socket as wayland-0.
  std::filesystem::create_directory_symlink(directory, directory / "link");
  const std::string runtime = directory.string();
  const std::string linked = (directory / "link").string();
  const std::string absolute = (directory / "wayland-0").string();

  DisplayEnvironment environment;
  environment.video_driver = "wayland";
  environment.wayland_display = "wayland-0";
  environment.runtime_dir = runtime.c_str();
  const std::string name = DisplayLockName(environment);
  EXPECT_EQ(name.rfind("wayland-", 0), 0u) << name;
  environment.runtime_dir = linked.c_str();
  EXPECT_EQ(DisplayLockName(environment), name);
  environment.wayland_display = absolute.c_str();
  environment.runtime_dir = nullptr;
  EXPECT_EQ(DisplayLockName(environment), name);
  // No WAYLAND_DISPLAY: the client library's default socket.
  environment.wayland_display = nullptr;
  environment.runtime_dir = runtime.c_str();
  EXPECT_EQ(DisplayLockName(environment), name);
  environment.wayland_display = "wayland-1";
  EXPECT_NE(DisplayLockName(environment), name);

  // Under the session's Xwayland, an X11 copy names the same desktop.
  environment.video_driver = nullptr;
  environment.x_display = ":5";
  environment.wayland_display = "wayland-0";
  EXPECT_EQ(DisplayLockName(environment), name);
  // Even with X11 asked for by name, the reachable Wayland socket decides. Otherwise one copy on
  // each driver could run on the same desktop.
  environment.video_driver = "x11";
  EXPECT_EQ(DisplayLockName(environment), name);

  close(first);
  close(second);
  // remove_all deletes the link itself and does not follow it back into the directory.
  std::filesystem::remove_all(directory);
}

// The lock holds one copy out while it is taken, and its file goes with it: no session leaves
// one behind.
TEST(SingleInstanceLockTest, HeldOnceAndRemovedWhenLetGo) {
  // The process id keeps test runs going on at the same time from meeting on one lock file.
  const std::string name = "test-" + std::to_string(getpid());
  std::string path;
  std::string error;
  ASSERT_EQ(TakeSingleInstanceLock(name, path, error), InstanceLock::kTaken) << error;
  EXPECT_TRUE(std::filesystem::exists(path));
  std::string second_path;
  // The refused attempt must leave the first lock as it was; the release below still has to remove
  // its file.
  EXPECT_EQ(TakeSingleInstanceLock(name, second_path, error), InstanceLock::kHeldByAnotherCopy);
  ReleaseSingleInstanceLock();
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_EQ(TakeSingleInstanceLock(name, path, error), InstanceLock::kTaken) << error;
  ReleaseSingleInstanceLock();
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A lock file that is a link, or another user's, is refused, not followed or used.
TEST(SingleInstanceLockTest, APlantedLockFileIsRefused) {
  const std::string name = "test-planted-" + std::to_string(getpid());
  // Spelled out here because the link must be in place before the lock is tried. It has to match
  // the path the lock builds from the user id and the name.
  const std::string path = "/tmp/porukami-" + std::to_string(getuid()) + "-" + name + ".lock";
  std::filesystem::create_symlink("/nonexistent/target", path);
  std::string taken_path;
  std::string error;
  EXPECT_EQ(TakeSingleInstanceLock(name, taken_path, error), InstanceLock::kUnavailable);
  EXPECT_NE(error.find(path), std::string::npos) << error;
  // This removes the link, not what it points to.
  std::filesystem::remove(path);
}

}  // namespace
