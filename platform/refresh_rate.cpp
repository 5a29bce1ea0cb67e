/*
 * Passes a positive rate through and replaces zero or a negative one with 60.
 */
#include "refresh_rate.h"

#include "platform_log.h"

int RefreshRateToUse(int reported_hz) {
  if (reported_hz > 0) {
    LogLine("refresh rate: %d Hz", reported_hz);
    return reported_hz;
  }
  LogLine("refresh rate: not reported, %d Hz assumed", kFallbackRefreshHz);
  return kFallbackRefreshHz;
}
