#include "private_x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads what Xvfb writes to its -displayfd until the newline that ends the display number; false
// once the deadline passes or Xvfb closes the pipe (it died) first.
bool ReadDisplayNumber(int fd, std::chrono::steady_clock::time_point deadline, std::string& number) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    char chunk[16];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    for (ssize_t i = 0; i < got; ++i) {
      if (chunk[i] == '\n') return !number.empty();
      number += chunk[i];
    }
  }
}

}  // namespace

PrivateXServer::Result PrivateXServer::Start(const std::string& log_path, int deadline_ms, std::string& error) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  int display_pipe[2];
  if (pipe2(display_pipe, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return Result::kFailed;
  }
  // Only the write end goes to Xvfb, as its descriptor 3; nothing else the test was handed, so
  // that an Xvfb outliving it holds no pipe or terminal of whoever runs the tests.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, display_pipe[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 4);
  // Signals blocked or ignored where the tests were started must not keep Stop's SIGTERM out.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>("Xvfb"),      const_cast<char*>("-displayfd"), const_cast<char*>("3"),
                  const_cast<char*>("-screen"),   const_cast<char*>("0"),          const_cast<char*>("1024x768x24"),
                  const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),        nullptr};
  const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(display_pipe[1]);
  if (spawned != 0) {
    close(display_pipe[0]);
    pid_ = -1;
    if (spawned == ENOENT) return Result::kNotInstalled;
    error = std::string("cannot start Xvfb: ") + std::strerror(spawned);
    return Result::kFailed;
  }
  std::string number;
  const bool reported = ReadDisplayNumber(display_pipe[0], deadline, number);
  close(display_pipe[0]);
  if (!reported) {
    error = "Xvfb reported no display within " + std::to_string(deadline_ms) + " ms (its output: " + log_path + ")";
    Stop();
    return Result::kFailed;
  }
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
  return Result::kStarted;
}

void PrivateXServer::Stop() {
  if (pid_ < 0) return;
  kill(pid_, SIGTERM);
  // An Xvfb that does not end within this is stuck; it must not hold the test up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  pid_t ended = 0;
  while ((ended = waitpid(pid_, nullptr, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    usleep(10'000);
  }
  if (ended == 0) {
    std::fprintf(stderr, "Xvfb (pid %d) did not end within 10 s of SIGTERM; killed\n", static_cast<int>(pid_));
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}
