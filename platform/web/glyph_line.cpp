/*
 * Finds glyphs by code, splits text into characters and draws glyph bits into the line for
 * Compose.
 */
#include "glyph_line.h"

const Glyph* FindGlyph(const GlyphFace& face, std::uint16_t code) {
  int low = 0;
  int high = face.count;
  while (low < high) {
    const int middle = (low + high) / 2;
    if (face.glyphs[middle].code < code) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // low is now the first glyph not below the code, or count when all are below.
  return low < face.count && face.glyphs[low].code == code ? &face.glyphs[low] : nullptr;
}

std::uint16_t Cp932CodeAt(const char* text, std::size_t length, std::size_t at, std::size_t& bytes) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const bool double_byte = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
  // A lead byte that ends the text counts as a single byte, so nothing past the end is read.
  if (double_byte && at + 1 < length) {
    bytes = 2;
    return static_cast<std::uint16_t>(lead << 8 | static_cast<unsigned char>(text[at + 1]));
  }
  bytes = 1;
  return lead;
}

void GlyphLine::Place(const GlyphFace& face, const Glyph& glyph, int pen) {
  const int glyph_pitch = (glyph.width + 7) / 8;
  const std::uint8_t* rows = face.bits + glyph.bits_at;
  for (int y = 0; y < glyph.height; ++y) {
    for (int x = 0; x < glyph.width; ++x) {
      if ((rows[y * glyph_pitch + (x >> 3)] & (0x80 >> (x & 7))) == 0) continue;
      const int column = pen + x;
      // Combined with OR, so overlapping glyphs keep each other's pixels. Column 11 is byte 1,
      // mask 0x10. pitch() needs the final width, hence Compose's second pass.
      bits_[y * pitch() + (column >> 3)] |= static_cast<std::uint8_t>(0x80 >> (column & 7));
    }
  }
}
