// Text in the page, composed from the glyph table the build rendered.
#include <bitset>

#include "backend.h"
#include "glyph_line.h"
#include "glyph_table.h"

namespace {

const GlyphFace* face = nullptr;
GlyphLine line;
// The characters already logged as missing from the table.
std::bitset<65536> missing_logged;

}  // namespace

bool SetGlyphSize(int size, int& cell_height) {
  for (int i = 0; i < kGlyphFaceCount; ++i) {
    if (kGlyphFaces[i].size != size) continue;
    face = &kGlyphFaces[i];
    cell_height = face->cell_height;
    return true;
  }
  return false;
}

bool RenderGlyphs(const char* text, std::size_t length, GlyphImage& image) {
  if (face == nullptr) return false;
  const bool drawn = line.Compose(*face, text, length, [](std::uint16_t code) {
    if (missing_logged[code]) return;
    missing_logged[code] = true;
    LogLine("text: character 0x%X is not in the glyph table and is not drawn", code);
  });
  if (!drawn) return false;
  image = GlyphImage{line.width(), line.height(), line.pitch(), line.bits()};
  return true;
}
