/*
 * Calls the layer's steps through plain function pointers, releasing the lock last on both paths.
 */
#include "run_order.h"

#include "platform_log.h"

void EndFailedStart(const RunEndSteps& steps, const char* reason) {
  LogLine("start-up failed: %s", reason);
  steps.release_platform();
  steps.close_log();
  steps.release_lock();
}

void EndRun(const RunEndSteps& steps, void (*log_statistics)()) {
  log_statistics();
  steps.close_log();
  steps.release_lock();
}
