// An Xvfb of the test's own, on a display number it picks itself, so that a test can open real
// windows without a desktop and without meeting any other X client.
#pragma once

#include <sys/types.h>

#include <string>

class PrivateXServer {
 public:
  enum class Result { kStarted, kNotInstalled, kFailed };

  PrivateXServer() = default;
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;
  ~PrivateXServer() { Stop(); }

  // Starts Xvfb with its output in `log_path` and waits, up to `deadline_ms`, for it to report
  // that it accepts connections; sets DISPLAY to it. `error` says why on kFailed.
  Result Start(const std::string& log_path, int deadline_ms, std::string& error);
  void Stop();

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};
