// The glyphs the game can draw, rendered at build time from one face (see glyph_tool), since a
// page has no 1-bit font rendering of its own: canvas text is always smoothed.
#pragma once

#include <cstdint>

// One character's rendering alone, at the pen: rows top down, (width + 7) / 8 bytes a row, the
// leftmost pixel in the highest bit.
struct Glyph {
  std::uint16_t code = 0;  // code page 932: one byte, or lead byte << 8 | trail byte
  std::uint8_t width = 0;
  std::uint8_t height = 0;
  std::uint8_t advance = 0;
  std::uint32_t bits_at = 0;  // into GlyphFace::bits
};

// The glyphs at one size, by rising code.
struct GlyphFace {
  int size = 0;
  int cell_height = 0;
  const Glyph* glyphs = nullptr;
  int count = 0;
  const std::uint8_t* bits = nullptr;
};

// The glyph of `code` in `face`, or nullptr.
const Glyph* FindGlyph(const GlyphFace& face, std::uint16_t code);

// Where the glyphs come from, for the log: the face file and how it was rendered.
extern const char kGlyphSource[];
// The faces the build rendered, by rising size.
extern const GlyphFace kGlyphFaces[];
extern const int kGlyphFaceCount;
