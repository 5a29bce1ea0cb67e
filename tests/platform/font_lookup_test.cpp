#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "posix.h"

namespace {

namespace fs = std::filesystem;

const fs::path kIpaDir = "/usr/share/fonts/opentype/ipafont-gothic";

// Runs the lookup on a font configuration that knows only the given font files.
class FontLookupTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kIpaDir / "ipag.ttf") || !fs::exists(kIpaDir / "ipagp.ttf")) GTEST_SKIP() << "no IPA fonts";
    char dir_template[] = "/tmp/porukami-fonts.XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
    fs::create_directory(dir_ / "fonts");
    std::ofstream(dir_ / "fonts.conf") << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                       << "<fontconfig><dir>" << (dir_ / "fonts").string() << "</dir>"
                                       << "<include ignore_missing=\"yes\">/etc/fonts/conf.d</include>"
                                       << "<cachedir>" << (dir_ / "cache").string() << "</cachedir></fontconfig>\n";
    const char* old = std::getenv("FONTCONFIG_FILE");
    if (old != nullptr) old_config_ = old;
    setenv("FONTCONFIG_FILE", (dir_ / "fonts.conf").c_str(), 1);
  }

  void TearDown() override {
    if (dir_.empty()) return;
    if (old_config_.empty()) {
      unsetenv("FONTCONFIG_FILE");
    } else {
      setenv("FONTCONFIG_FILE", old_config_.c_str(), 1);
    }
    fs::remove_all(dir_);
  }

  void Offer(const std::vector<std::string>& files) {
    for (const std::string& file : files) fs::create_symlink(kIpaDir / file, dir_ / "fonts" / file);
  }

  fs::path dir_;
  std::string old_config_;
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
