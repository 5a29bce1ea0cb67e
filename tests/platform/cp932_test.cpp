/*
 * Tests DecodeCp932, which turns code page 932 bytes into UTF-16 units and returns how many it
 * wrote. A table of named texts runs through the Decode helper, while separate tests call the
 * decoder directly to pin its limits on input length and output capacity. In the table, a byte or
 * pair that stands for no character yields one kReplacementCharacter, and decoding goes on after
 * it.
 */
#include "cp932.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string Decode(const std::string& bytes) {
  // The decoder writes at most one unit per byte, so this is one more than it needs; it also keeps
  // the buffer from being empty for an empty text.
  std::vector<char16_t> out(bytes.size() + 1);
  const std::size_t count = DecodeCp932(bytes.data(), bytes.size(), out.data(), out.size());
  return {out.data(), count};
}

constexpr char16_t kBad = kReplacementCharacter;

struct DecodeCase {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  std::string bytes;
  std::u16string expected;
};

class Cp932Decoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(Cp932Decoding, DecodesOneUnitPerCharacter) { EXPECT_EQ(Decode(GetParam().bytes), GetParam().expected); }

// The stray_bytes literal is split after \x80 because the A would otherwise be read as one more
// hex digit. A space cannot be a trail byte, so \x83 alone is replaced and the space kept, whereas
// \x85\x40 is a pair and gives one replacement for both bytes.
INSTANTIATE_TEST_SUITE_P(
    Texts, Cp932Decoding,
    testing::Values(DecodeCase{"ascii", "porukami 0~\\", u"porukami 0~\\"},
                    DecodeCase{"title_katakana", "\x83\x7C\x83\x8B\x83\x4A\x83\x7E", u"\u30DD\u30EB\u30AB\u30DF"},
                    DecodeCase{"start_line", "Enter\x83\x4C\x81\x5B\x82\xC5", u"Enter\u30AD\u30FC\u3067"},
                    DecodeCase{"kanji", "\x88\x9F\x8A\xBF", u"\u4E9C\u6F22"},
                    DecodeCase{"half_width_katakana", "\xA1\xB1\xDF", u"\uFF61\uFF71\uFF9F"},
                    DecodeCase{"nec_row_13", "\x87\x40", u"\u2460"}, DecodeCase{"ibm_extension", "\xFA\x40", u"\u2170"},
                    DecodeCase{"line_feed_is_a_character", "A\nB", u"A\nB"},
                    DecodeCase{"stray_bytes",
                               "\x80"
                               "A\xA0\xFD\xFE\xFF",
                               std::u16string{kBad, u'A', kBad, kBad, kBad, kBad}},
                    DecodeCase{"lead_byte_cut_off", "A\x83", std::u16string{u'A', kBad}},
                    DecodeCase{"lead_byte_before_no_trail_byte", "\x83 A", std::u16string{kBad, u' ', u'A'}},
                    DecodeCase{"unassigned_double_byte", "\x85\x40Z", std::u16string{kBad, u'Z'}}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(Cp932, ReadsNothingPastTheGivenLength) {
  // The trail byte of "po" lies just past the length: reading it would turn the lead into a character.
  const char bytes[] = "\x83\x7C";
  char16_t out[4] = {};
  // There is room for 4 units, so only the length of 1 can stop the decoder here.
  ASSERT_EQ(DecodeCp932(bytes, 1, out, 4), 1u);
  EXPECT_EQ(out[0], kBad);
}

TEST(Cp932, WritesNoMoreThanTheCapacity) {
  // The x in out[2] lies past the capacity of 2 and would be lost if the third letter were
  // written.
  char16_t out[3] = {u'x', u'x', u'x'};
  EXPECT_EQ(DecodeCp932("ABC", 3, out, 2), 2u);
  EXPECT_EQ(out[1], u'B');
  EXPECT_EQ(out[2], u'x');
}

TEST(Cp932, SurvivesEveryTwoByteSequence) {
  // Every pair, valid or not, gives one or two units and never more than its two bytes.
  for (int lead = 0; lead < 256; ++lead) {
    for (int trail = 0; trail < 256; ++trail) {
      const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      // Holds exactly the most that a pair may give, with the capacity set to match.
      char16_t out[2];
      const std::size_t count = DecodeCp932(bytes, 2, out, 2);
      ASSERT_GE(count, 1u) << lead << " " << trail;
      ASSERT_LE(count, 2u) << lead << " " << trail;
    }
  }
}

}  // namespace
