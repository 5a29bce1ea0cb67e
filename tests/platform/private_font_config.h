// A font configuration that knows only the IPA font files a test offers it, so that what the
// test measures is one known face and not whichever font the machine happens to have.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class PrivateFontConfig {
 public:
  static inline const std::filesystem::path kIpaDir = "/usr/share/fonts/opentype/ipafont-gothic";

  static bool IpaFontsInstalled() {
    return std::filesystem::exists(kIpaDir / "ipag.ttf") && std::filesystem::exists(kIpaDir / "ipagp.ttf");
  }

  // Points fontconfig at an empty font directory of its own.
  void Use() {
    char dir_template[] = "/tmp/porukami-fonts.XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
    std::filesystem::create_directory(dir_ / "fonts");
    std::ofstream(dir_ / "fonts.conf") << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                       << "<fontconfig><dir>" << (dir_ / "fonts").string() << "</dir>"
                                       << "<include ignore_missing=\"yes\">/etc/fonts/conf.d</include>"
                                       << "<cachedir>" << (dir_ / "cache").string() << "</cachedir></fontconfig>\n";
    const char* old = std::getenv("FONTCONFIG_FILE");
    if (old != nullptr) old_config_ = old;
    setenv("FONTCONFIG_FILE", (dir_ / "fonts.conf").c_str(), 1);
  }

  void Offer(const std::vector<std::string>& files) {
    for (const std::string& file : files) std::filesystem::create_symlink(kIpaDir / file, dir_ / "fonts" / file);
  }

  // Gives fontconfig the machine's configuration back.
  void Restore() {
    if (dir_.empty()) return;
    if (old_config_.empty()) {
      unsetenv("FONTCONFIG_FILE");
    } else {
      setenv("FONTCONFIG_FILE", old_config_.c_str(), 1);
    }
    std::filesystem::remove_all(dir_);
    dir_.clear();
  }

 private:
  std::filesystem::path dir_;
  std::string old_config_;
};
