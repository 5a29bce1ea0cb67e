// The order in which a run ends, failed at start-up or finished, with each system's own steps.
#pragma once

// A layer's steps; the layer keeps its state in one place, so plain functions do.
struct RunEndSteps {
  // Frees everything the start-up made.
  void (*release_platform)();
  void (*close_log)();
  void (*release_lock)();
};

// The reason goes to the log first. No window, so no copy running: the lock goes at once, and
// the next copy may start.
void EndFailedStart(const RunEndSteps& steps, const char* reason);

// `log_statistics` writes the frame statistics; the log is finished before the lock goes, since
// the next copy starts it anew.
void EndRun(const RunEndSteps& steps, void (*log_statistics)());
