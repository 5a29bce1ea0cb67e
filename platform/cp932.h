// Decoding of code page 932 (Shift_JIS as Windows uses it) into Unicode.
#pragma once

#include <cstddef>

// Drawn wherever the bytes are no valid character.
constexpr char16_t kReplacementCharacter = u'\uFFFD';

// Decodes `length` bytes into at most `capacity` UTF-16 units, one per character (every
// character of the code page lies in the Basic Multilingual Plane); a double-byte character
// becomes one unit, an invalid or cut-off byte becomes kReplacementCharacter. Reads no byte
// past `length`. Returns the number of units written.
std::size_t DecodeCp932(const char* bytes, std::size_t length, char16_t* out, std::size_t capacity);
