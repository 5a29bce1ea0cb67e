// The font file's reads, served from its block or straight from the file, give the file's own
// bytes wherever they start and end.
#include "font_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Three blocks and a part.
constexpr int kFileBytes = 3 * 4096 + 123;

class FontFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/porukami-font-file-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = name;
    std::uint32_t state = 12345;
    for (int i = 0; i < kFileBytes; ++i) {
      state = state * 1103515245 + 12345;
      bytes_.push_back(static_cast<unsigned char>(state >> 16));
    }
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes_.data()), kFileBytes);
    stream_ = OpenFontFile(path_.c_str());
    ASSERT_NE(stream_, nullptr) << SDL_GetError();
  }

  void TearDown() override {
    if (stream_ != nullptr) SDL_RWclose(stream_);
    std::remove(path_.c_str());
  }

  std::string path_;
  std::vector<unsigned char> bytes_;
  SDL_RWops* stream_ = nullptr;
};

TEST_F(FontFileTest, ReadsTheFilesBytesWhereverAReadFalls) {
  EXPECT_EQ(SDL_RWsize(stream_), kFileBytes);
  struct Read {
    const char* what;
    Sint64 at;
    Sint64 bytes;
  };
  // In the order given, so that each starts with the block the one before left.
  const Read reads[] = {
      {"the first bytes", 0, 12},           {"later in the same block", 100, 300},
      {"across a block's end", 4000, 200},  {"back in an earlier block", 10, 20},
      {"longer than a block", 5000, 9000},  {"a block's exact length from its start", 4096, 4096},
      {"the last byte", kFileBytes - 1, 1}, {"past the end, cut short", kFileBytes - 50, 100},
  };
  for (const Read& read : reads) {
    ASSERT_EQ(SDL_RWseek(stream_, read.at, RW_SEEK_SET), read.at) << read.what;
    std::vector<unsigned char> got(static_cast<std::size_t>(read.bytes), 0);
    const Sint64 expected = std::min<Sint64>(read.bytes, kFileBytes - read.at);
    EXPECT_EQ(static_cast<Sint64>(SDL_RWread(stream_, got.data(), 1, got.size())), expected) << read.what;
    got.resize(static_cast<std::size_t>(expected));
    EXPECT_EQ(got, std::vector<unsigned char>(bytes_.begin() + read.at, bytes_.begin() + read.at + expected))
        << read.what;
    EXPECT_EQ(SDL_RWtell(stream_), read.at + expected) << read.what;
  }
}

TEST_F(FontFileTest, SeeksFromEachOriginAndReadsWholeObjectsOnly) {
  EXPECT_EQ(SDL_RWseek(stream_, -10, RW_SEEK_END), kFileBytes - 10);
  EXPECT_EQ(SDL_RWseek(stream_, -5, RW_SEEK_CUR), kFileBytes - 15);
  EXPECT_LT(SDL_RWseek(stream_, -1, RW_SEEK_SET), 0);
  // Fifteen bytes left: three objects of four, and the position after them.
  std::uint32_t objects[4] = {};
  EXPECT_EQ(SDL_RWread(stream_, objects, 4, 4), 3U);
  EXPECT_EQ(SDL_RWtell(stream_), kFileBytes - 3);
  EXPECT_EQ(SDL_RWread(stream_, objects, 4, 1), 0U);
  SDL_RWseek(stream_, 0, RW_SEEK_END);
  EXPECT_EQ(SDL_RWread(stream_, objects, 1, 4), 0U);
}

// A glyph's rendering reads its outline, its metrics and their index by turns, each in a block of
// its own: all are kept, and the file is not read again for them. Shown by changing the file
// under the stream: the blocks kept still give the bytes read first.
TEST_F(FontFileTest, ReadsByTurnsInSeveralBlocksReadTheFileOnce) {
  const Sint64 starts[] = {10, 2 * 4096 + 10, 4096 + 10};
  auto read_at = [this](Sint64 at) {
    std::vector<unsigned char> got(16, 0);
    SDL_RWseek(stream_, at, RW_SEEK_SET);
    EXPECT_EQ(SDL_RWread(stream_, got.data(), 1, got.size()), got.size());
    return got;
  };
  for (const Sint64 at : starts) read_at(at);
  std::ofstream(path_, std::ios::binary).write(std::string(kFileBytes, 'x').data(), kFileBytes);
  for (int turn = 0; turn < 2; ++turn) {
    for (const Sint64 at : starts) {
      EXPECT_EQ(read_at(at), std::vector<unsigned char>(bytes_.begin() + at, bytes_.begin() + at + 16))
          << "at " << at << ", turn " << turn;
    }
  }
}

TEST(FontFileOpenTest, AFileThatIsNotThereSaysWhy) {
  EXPECT_EQ(OpenFontFile("/nonexistent/porukami.ttf"), nullptr);
  EXPECT_NE(std::string(SDL_GetError()).find("/nonexistent/porukami.ttf"), std::string::npos) << SDL_GetError();
}

}  // namespace
