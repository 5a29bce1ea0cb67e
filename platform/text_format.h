// Formats the texts the game draws, without the C library's printf machinery for the plain
// cases: vsnprintf costs more than drawing the falling letter it formats every frame.
#pragma once

#include <cstdarg>
#include <cstddef>

// Writes `format` with `arguments` into `buffer` of `size` bytes (size > 0), cut short to fit
// and always terminated, as vsnprintf does; returns the length of the whole result, or -1 on
// an encoding error. Only %c, %d and %% are done here; any other conversion goes to vsnprintf.
int FormatText(char* buffer, std::size_t size, const char* format, va_list arguments);

// A text the game draws, formatted: at most 2047 bytes, up to the first NUL.
struct DrawnText {
  char bytes[2048];
  std::size_t length = 0;
};

// Formats into `text` with FormatText; false on an encoding error.
bool FormatDrawnText(DrawnText& text, const char* format, va_list arguments);
