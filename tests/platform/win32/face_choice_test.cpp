#include "face_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

const std::wstring kRequested = L"\xFF2D\xFF33 \x30B4\x30B7\x30C3\x30AF";  // "ＭＳ ゴシック"

// A system's fonts: what the mapper gives for each name, the answer for any other name, and
// the faces it lists for the character set.
struct FakeFonts {
  std::map<std::wstring, FaceCheck> mapped;
  FaceCheck otherwise;
  std::vector<ListedFace> listed;
};

struct FaceCase {
  const char* name;
  FakeFonts fonts;
  std::wstring chosen;
  bool passed;
  // The names tried, in order.
  std::vector<std::wstring> tried;
};

const FaceCheck kMsGothic{L"MS Gothic", true, true};
const FaceCheck kMsPGothic{L"MS PGothic", true, false};
const FaceCheck kYuGothicUi{L"Yu Gothic UI", true, false};
const FaceCheck kArial{L"Arial", false, false};
const FaceCheck kCourierNew{L"Courier New", false, true};

class FaceChoiceCases : public testing::TestWithParam<FaceCase> {};

TEST_P(FaceChoiceCases, TakeTheFirstFaceWithTheGlyphsAndFixedPitch) {
  const FakeFonts& fonts = GetParam().fonts;
  std::vector<std::wstring> tried;
  bool listed = false;
  const FaceChoice choice = ChooseFace(
      kRequested,
      [&](const std::wstring& name) {
        const auto found = fonts.mapped.find(name);
        return found != fonts.mapped.end() ? found->second : fonts.otherwise;
      },
      [&] {
        listed = true;
        return fonts.listed;
      },
      [&](FaceStep, const std::wstring& name, const FaceCheck&, bool) { tried.push_back(name); });
  EXPECT_TRUE(choice.name == GetParam().chosen);
  EXPECT_EQ(choice.passed, GetParam().passed);
  EXPECT_TRUE(tried == GetParam().tried) << tried.size() << " names tried";
  // The faces are listed only once both names have failed.
  EXPECT_EQ(listed, tried.size() > 2);
}

INSTANTIATE_TEST_SUITE_P(
    Systems, FaceChoiceCases,
    testing::Values(
        // A Japanese Windows.
        FaceCase{"requested_face_present",
                 {{{kRequested, {kRequested, true, true}}}, kMsPGothic, {}},
                 kRequested,
                 true,
                 {kRequested}},
        // The mapper answers the Japanese name with a proportional face, the Latin name works.
        FaceCase{"mapper_gives_a_proportional_face",
                 {{{L"MS Gothic", kMsGothic}}, kMsPGothic, {}},
                 L"MS Gothic",
                 true,
                 {kRequested, L"MS Gothic"}},
        // No Japanese supplemental fonts: the fixed-pitch faces of the charset, in the list's order,
        // and only those with the glyphs.
        FaceCase{"fixed_face_of_the_charset",
                 {{{L"BIZ UDGothic", {L"BIZ UDGothic", true, true}}},
                  kYuGothicUi,
                  {{L"Yu Gothic UI", false}, {L"Courier New", true}, {L"BIZ UDGothic", true}}},
                 L"BIZ UDGothic",
                 true,
                 {kRequested, L"MS Gothic", L"Courier New", L"BIZ UDGothic"}},
        // The list calls a face fixed pitch that the font made from it is not: only its glyphs count then.
        FaceCase{"only_proportional_faces_with_glyphs",
                 {{{L"Courier New", kCourierNew}, {L"Meiryo", {L"Meiryo", true, false}}},
                  kArial,
                  {{L"Courier New", true}, {L"Meiryo", true}}},
                 L"Meiryo",
                 true,
                 {kRequested, L"MS Gothic", L"Courier New", L"Meiryo", L"Courier New", L"Meiryo"}},
        FaceCase{"no_face_has_the_glyphs",
                 {{{L"Courier New", kCourierNew}}, kArial, {{L"Courier New", true}, {L"Arial", false}}},
                 kRequested,
                 false,
                 {kRequested, L"MS Gothic", L"Courier New", L"Courier New", L"Arial"}}),
    [](const testing::TestParamInfo<FaceCase>& info) { return info.param.name; });

}  // namespace
