/*
 * Formats printf-style lines into one file handle that the whole process shares. OpenPlatformLog
 * sets the handle and ClosePlatformLog clears it; in between, the frame statistics pass through
 * LogLine like any other message.
 */
#include "platform_log.h"

#include <cstdarg>

#include "frame_stats.h"

namespace {

std::FILE* log_file = nullptr;

}  // namespace

bool OpenPlatformLog() {
  log_file = CreateLogFile();
  return log_file != nullptr;
}

void ClosePlatformLog() {
  if (log_file == nullptr) return;
  std::fclose(log_file);
  // Cleared so that a later LogLine or a second close stops at its null check instead of using a
  // closed stream.
  log_file = nullptr;
}

void LogLine(const char* format, ...) {
  if (log_file == nullptr) return;
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(log_file, format, arguments);
  va_end(arguments);
  std::fputc('\n', log_file);
}

void LogFrameStatistics(std::int64_t frames_presented, const FrameStats& stats, const char* pacing) {
  // %lld needs long long, while std::int64_t is plain long on some platforms.
  LogLine("frames presented: %lld", static_cast<long long>(frames_presented));
  LogLine(
      "frame interval over %lld intervals: mean %.3f ms, p1 %.1f ms, p99 %.1f ms, max %.1f ms, late %lld "
      "(over 1.5 periods), %lld neither late nor right after one at %.3f ms on average",
      static_cast<long long>(stats.interval_count()), stats.MeanIntervalMs(), stats.IntervalAtFractionMs(0.01),
      stats.IntervalAtFractionMs(0.99), stats.MaxIntervalMs(), static_cast<long long>(stats.late_count()),
      static_cast<long long>(stats.steady_count()), stats.SteadyMeanIntervalMs());
  LogLine("pacing: %s", pacing);
}
