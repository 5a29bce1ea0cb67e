// Code page 932 through Windows' own table, so that nothing depends on the system's ANSI code
// page. Windows maps bytes it has no character for to a default character or to private-use
// points; the byte structure is checked here so those become kReplacementCharacter instead.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "cp932.h"

namespace {

bool IsLeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

bool IsTrailByte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

bool IsSingleByteCharacter(unsigned char byte) { return byte <= 0x7F || (byte >= 0xA1 && byte <= 0xDF); }

// One character of `length` (1 or 2) bytes, or the replacement when the table has none.
char16_t DecodeCharacter(const char* bytes, int length) {
  wchar_t unit = 0;
  if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, length, &unit, 1) != 1) return kReplacementCharacter;
  return static_cast<char16_t>(unit);
}

}  // namespace

std::size_t DecodeCp932(const char* bytes, std::size_t length, char16_t* out, std::size_t capacity) {
  std::size_t read = 0;
  std::size_t written = 0;
  while (read < length && written < capacity) {
    const auto byte = static_cast<unsigned char>(bytes[read]);
    if (IsSingleByteCharacter(byte)) {
      // ASCII needs no table.
      out[written++] = byte <= 0x7F ? static_cast<char16_t>(byte) : DecodeCharacter(bytes + read, 1);
      read += 1;
    } else if (IsLeadByte(byte) && read + 1 < length && IsTrailByte(static_cast<unsigned char>(bytes[read + 1]))) {
      out[written++] = DecodeCharacter(bytes + read, 2);
      read += 2;
    } else {
      // A stray byte, or a lead byte without its trail byte: the next byte starts afresh.
      out[written++] = kReplacementCharacter;
      read += 1;
    }
  }
  return written;
}
