#include "text_format.h"

#include <cstdio>
#include <cstring>

namespace {

// True when every conversion in `format` is %c, %d or %%, with no flags, width or precision.
bool OnlyPlainConversions(const char* format) {
  for (const char* at = format; *at != '\0'; ++at) {
    if (*at != '%') continue;
    ++at;
    if (*at != 'c' && *at != 'd' && *at != '%') return false;
  }
  return true;
}

}  // namespace

int FormatText(char* buffer, std::size_t size, const char* format, va_list arguments) {
  if (!OnlyPlainConversions(format)) {
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(buffer, size, format, copy);
    va_end(copy);
    return length;
  }
  std::size_t length = 0;
  const auto put = [&](char c) {
    if (length + 1 < size) buffer[length] = c;
    ++length;
  };
  for (const char* at = format; *at != '\0'; ++at) {
    if (*at != '%') {
      put(*at);
      continue;
    }
    ++at;
    if (*at == '%') {
      put('%');
    } else if (*at == 'c') {
      put(static_cast<char>(va_arg(arguments, int)));
    } else {
      const int value = va_arg(arguments, int);
      // Digits from the last, as unsigned so that the most negative value needs no special case.
      unsigned magnitude = value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
      char digits[10];
      int count = 0;
      do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
      } while (magnitude != 0);
      if (value < 0) put('-');
      while (count > 0) put(digits[--count]);
    }
  }
  buffer[length < size ? length : size - 1] = '\0';
  return static_cast<int>(length);
}

bool FormatDrawnText(DrawnText& text, const char* format, va_list arguments) {
  if (FormatText(text.bytes, sizeof text.bytes, format, arguments) < 0) return false;
  // A %c of 0 ends the text there.
  text.length = strnlen(text.bytes, sizeof text.bytes - 1);
  return true;
}
