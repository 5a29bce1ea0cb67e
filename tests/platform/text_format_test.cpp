#include "text_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

struct Formatted {
  std::string text;
  int length;
};

Formatted Format(std::size_t size, const char* format, ...) {
  char buffer[64];
  va_list arguments;
  va_start(arguments, format);
  const int length = FormatText(buffer, size, format, arguments);
  va_end(arguments);
  return {buffer, length};
}

Formatted Expected(std::size_t size, const char* format, ...) {
  char buffer[64];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(buffer, size, format, arguments);
  va_end(arguments);
  return {buffer, length};
}

// Whatever the path, the result is vsnprintf's, cut short the same way.
TEST(TextFormat, GivesWhatVsnprintfGives) {
  const struct {
    std::size_t size;
    const char* format;
    int value;
  } cases[] = {
      {64, "porukami", 0},
      {64, "%c", 'K'},
      {64, "GAME OVER   score:%d", 0},
      {64, "GAME OVER   score:%d", 12345},
      {64, "%d", -7},
      {64, "%d", INT_MIN},
      {64, "%d", INT_MAX},
      {64, "100%% %c", 'A'},
      {5, "score:%d", 4096},
      {1, "%c", 'Z'},
      {64, "%5d|", 42},
      {64, "%x", 255},
      {64, "%s", 0},
      {64, "%%%c%%", 'x'},
  };
  for (const auto& entry : cases) {
    Formatted got{};
    Formatted want{};
    if (std::string(entry.format) == "%s") {
      got = Format(entry.size, entry.format, "text");
      want = Expected(entry.size, entry.format, "text");
    } else {
      got = Format(entry.size, entry.format, entry.value);
      want = Expected(entry.size, entry.format, entry.value);
    }
    EXPECT_EQ(got.text, want.text) << entry.format << " size " << entry.size;
    EXPECT_EQ(got.length, want.length) << entry.format << " size " << entry.size;
  }
}

}  // namespace
