/*
 * Checks through a variadic wrapper where FormatDrawnText ends a text: at the end of the output,
 * at an embedded NUL or at the buffer's limit.
 */
#include "text_format.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

namespace {

bool Format(DrawnText& text, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const bool formatted = FormatDrawnText(text, format, arguments);
  va_end(arguments);
  return formatted;
}

TEST(DrawnText, EndsAtTheFirstNulAndAtTheBuffer) {
  DrawnText text;
  ASSERT_TRUE(Format(text, "%c%d", 'A', 42));
  // Built from the stored length, not up to the NUL, so a wrong length fails too.
  EXPECT_EQ(std::string(text.bytes, text.length), "A42");
  // A %c of 0 ends the text, whatever follows.
  ASSERT_TRUE(Format(text, "A%cB", 0));
  EXPECT_EQ(text.length, 1U);
  ASSERT_TRUE(Format(text, "%s", ""));
  EXPECT_EQ(text.length, 0U);
  const std::string long_text(5000, 'x');
  ASSERT_TRUE(Format(text, "%s", long_text.c_str()));
  EXPECT_EQ(text.length, 2047U);
  EXPECT_EQ(text.bytes[2047], '\0');
}

}  // namespace
