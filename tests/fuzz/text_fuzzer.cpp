// The text path on arbitrary input: the code page 932 decoder on its own, then the platform's
// DrawFormattedText (formatting into its 2047-byte bound, decoding, layout, cache, clipped
// blit) into the back surface of a real window with the real font. Needs an X display; run.sh
// gives it an Xvfb of its own.
//
// Input: [kind][x:2][y:2][r][g][b][argument:4][capacity:2][payload...]. The kind picks the
// format the payload goes through (see DrawOne). Run it in a scratch working directory: the
// platform writes its Log.txt there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cp932.h"
#include "platform.h"

namespace {

constexpr std::size_t kHeaderSize = 14;

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

template <typename T>
T Read(const std::uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

void DecodeOne(const std::vector<char>& bytes, std::size_t capacity) {
  // Exactly as large as asked, so that any write past `capacity` is an ASan report.
  std::vector<char16_t> out(capacity);
  const std::size_t count = DecodeCp932(bytes.data(), bytes.size(), out.data(), capacity);
  Check(count <= capacity && count <= bytes.size(), "at most one unit per byte, within capacity");
  // A character takes one or two bytes, so the units cover the whole input unless it ran out of room.
  Check(count == capacity || 2 * count >= bytes.size(), "every byte decoded while there is room");
  bool ascii = true;
  for (char byte : bytes) ascii &= static_cast<unsigned char>(byte) < 0x80;
  if (ascii) {
    for (std::size_t i = 0; i < count; ++i)
      Check(out[i] == static_cast<unsigned char>(bytes[i]), "ASCII decodes to itself");
  }
}

int DrawOne(int kind, int x, int y, ColorValue color, std::int32_t argument, const std::string& payload) {
  switch (kind % 5) {
    case 0:
      return DrawFormattedText(x, y, color, "%s", payload.c_str());
    case 1:
      return DrawFormattedText(x, y, color, "%c", argument);
    case 2:
      return DrawFormattedText(x, y, color, "GAME OVER   score:%d", argument);
    case 3: {
      // Far past the 2047-byte bound.
      const char* text = payload.c_str();
      return DrawFormattedText(x, y, color, "%s%s%s%s%s%s", text, text, text, text, text, text);
    }
    default: {
      // The bytes as the format itself, as the title texts are passed; '%' doubled to stay literal.
      std::string format;
      for (char byte : payload) format += byte == '%' ? std::string("%%") : std::string(1, byte);
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-security"
      return DrawFormattedText(x, y, color, format.c_str());
#pragma clang diagnostic pop
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ChangeWindowMode(true);
  if (StartPlatform() != 0) {
    std::fprintf(stderr, "text_fuzzer: the platform did not start: %s\n", LastStartFailureReason());
    std::exit(1);
  }
  SetDrawTarget(kBackSurface);
  SetDefaultFontSize(32);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderSize) return 0;
  const int kind = data[0];
  const int x = Read<std::int16_t>(data + 1);
  const int y = Read<std::int16_t>(data + 3);
  const ColorValue color = PackColor(data[5], data[6], data[7]);
  const auto argument = Read<std::int32_t>(data + 8);
  const std::size_t capacity = Read<std::uint16_t>(data + 12);
  const std::vector<char> bytes(data + kHeaderSize, data + size);

  DecodeOne(bytes, capacity);
  const std::string payload(bytes.begin(), bytes.end());
  const int result = DrawOne(kind, x, y, color, argument, payload);
  Check(result == 0 || result == -1, "text drawing returns 0 or -1");
  Check(ClearDrawSurface() == 0, "clearing always succeeds");
  return 0;
}
