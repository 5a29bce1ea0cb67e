#include "text_format.h"

#include <cstdio>
#include <cstring>

bool FormatDrawnText(DrawnText& text, const char* format, va_list arguments) {
  if (std::vsnprintf(text.bytes, sizeof text.bytes, format, arguments) < 0) return false;
  // A %c of 0 ends the text there.
  text.length = strnlen(text.bytes, sizeof text.bytes - 1);
  return true;
}
