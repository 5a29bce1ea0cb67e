// Formats a text the game draws, as the C library's snprintf does.
#pragma once

#include <cstdarg>
#include <cstddef>

// A text the game draws, formatted: at most 2047 bytes, up to the first NUL.
struct DrawnText {
  char bytes[2048];
  std::size_t length = 0;
};

// Formats `format` with `arguments` into `text`, cut short to fit; false on an encoding error.
bool FormatDrawnText(DrawnText& text, const char* format, va_list arguments);
