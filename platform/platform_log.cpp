#include "platform_log.h"

#include <SDL.h>

#include <cstdarg>

#include "os.h"

namespace {

std::FILE* log_file = nullptr;
SDL_LogOutputFunction sdl_default_output = nullptr;
void* sdl_default_output_data = nullptr;

void LogSdlMessage(void*, int category, SDL_LogPriority priority, const char* message) {
  LogLine("SDL (category %d, priority %d): %s", category, static_cast<int>(priority), message);
}

}  // namespace

void OpenPlatformLog() {
  log_file = CreateLogFile();
  if (log_file == nullptr) return;
  SDL_LogGetOutputFunction(&sdl_default_output, &sdl_default_output_data);
  SDL_LogSetOutputFunction(LogSdlMessage, nullptr);
}

void ClosePlatformLog() {
  if (log_file == nullptr) return;
  SDL_LogSetOutputFunction(sdl_default_output, sdl_default_output_data);
  std::fclose(log_file);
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

void LogSdlError(const char* what) { LogLine("error: %s: %s", what, SDL_GetError()); }
