// The refresh rate a layer paces to.
#pragma once

// Assumed where the system reports none.
constexpr int kFallbackRefreshHz = 60;

// `reported_hz`, or the fallback where it is not above 0; logs which.
int RefreshRateToUse(int reported_hz);
