#include <iconv.h>

#include "cp932.h"

namespace {

bool IsLeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

bool IsTrailByte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

// glibc's converter knows the double-byte table, including the vendor rows of code page 932.
char16_t DecodeDoubleByte(unsigned char lead, unsigned char trail) {
  static iconv_t converter = iconv_open("UTF-16LE", "CP932");
  // iconv_open reports failure as the handle (iconv_t)-1.
  if (converter == reinterpret_cast<iconv_t>(-1)) return kReplacementCharacter;  // NOLINT(performance-no-int-to-ptr)
  char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  unsigned char out[4];
  char* in_cursor = in;
  char* out_cursor = reinterpret_cast<char*>(out);
  std::size_t in_left = sizeof in;
  std::size_t out_left = sizeof out;
  const std::size_t result = iconv(converter, &in_cursor, &in_left, &out_cursor, &out_left);
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (result == static_cast<std::size_t>(-1) || in_left != 0 || out_left != 2) return kReplacementCharacter;
  return static_cast<char16_t>(out[0] | (out[1] << 8));
}

}  // namespace

std::size_t DecodeCp932(const char* bytes, std::size_t length, char16_t* out, std::size_t capacity) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes);
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < length && written < capacity) {
    const unsigned char byte = in[i];
    if (byte < 0x80) {
      out[written++] = byte;
      i += 1;
    } else if (byte >= 0xA1 && byte <= 0xDF) {
      out[written++] = static_cast<char16_t>(0xFF61 + (byte - 0xA1));  // half-width katakana
      i += 1;
    } else if (IsLeadByte(byte) && i + 1 < length && IsTrailByte(in[i + 1])) {
      out[written++] = DecodeDoubleByte(byte, in[i + 1]);
      i += 2;
    } else {
      // A stray byte, or a lead byte without its trail byte: the next byte starts afresh.
      out[written++] = kReplacementCharacter;
      i += 1;
    }
  }
  return written;
}
