#include "font_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "private_font_config.h"

namespace {

// Runs the lookup on a font configuration that knows only the given font files.
class FontLookupTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!PrivateFontConfig::IpaFontsInstalled()) GTEST_SKIP() << "no IPA fonts";
    fonts_.Use();
  }
  void TearDown() override { fonts_.Restore(); }

  void Offer(const std::vector<std::string>& files) { fonts_.Offer(files); }

  PrivateFontConfig fonts_;
};

TEST_F(FontLookupTest, TakesTheFixedPitchFaceOverItsProportionalSister) {
  Offer({"ipagp.ttf", "ipag.ttf"});
  FontFace face;
  std::string error;
  ASSERT_TRUE(FindJapaneseMonospaceFace(face, error)) << error;
  EXPECT_EQ(face.family, "IPAGothic");
  EXPECT_TRUE(face.needs_emboldening);
}

// IPAPGothic declares no spacing, so only measuring its letters tells that it is proportional.
TEST_F(FontLookupTest, RefusesAProportionalJapaneseFace) {
  Offer({"ipagp.ttf"});
  FontFace face;
  std::string error;
  EXPECT_FALSE(FindJapaneseMonospaceFace(face, error)) << face.family;
  EXPECT_NE(error.find("no fixed-pitch font"), std::string::npos) << error;
}

}  // namespace
