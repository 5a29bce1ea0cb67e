// A line of text laid out from a glyph table as SDL_ttf lays out one line of a face without
// kerning: each glyph's own rendering at the pen, the pen on by its advance; the line is as wide
// as the glyphs reach and as high as the tallest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "glyph_table.h"

class GlyphLine {
 public:
  // The widest line kept: longer texts are cut there.
  static constexpr int kMaxWidth = 8192;
  static constexpr int kMaxHeight = 96;

  // Lays out the code page 932 `text`; a character the face lacks takes no room and is passed
  // to `missing`. False when nothing would be drawn at all (no glyph).
  template <typename Missing>
  bool Compose(const GlyphFace& face, const char* text, std::size_t length, Missing missing);

  int width() const { return width_; }
  int height() const { return height_; }
  // Bytes from one row to the next: as few as the width takes.
  int pitch() const { return (width_ + 7) / 8; }
  const std::uint8_t* bits() const { return bits_; }

 private:
  void Place(const GlyphFace& face, const Glyph& glyph, int pen);

  int width_ = 0;
  int height_ = 0;
  std::uint8_t bits_[kMaxWidth / 8 * kMaxHeight];
};

// The character of code page 932 starting at text[at], and how many bytes it takes.
std::uint16_t Cp932CodeAt(const char* text, std::size_t length, std::size_t at, std::size_t& bytes);

template <typename Missing>
bool GlyphLine::Compose(const GlyphFace& face, const char* text, std::size_t length, Missing missing) {
  int pen = 0;
  width_ = 0;
  height_ = 0;
  // The extent first, so that only the rows in use are cleared.
  for (int pass = 0; pass < 2; ++pass) {
    pen = 0;
    for (std::size_t at = 0, bytes = 0; at < length; at += bytes) {
      const std::uint16_t code = Cp932CodeAt(text, length, at, bytes);
      const Glyph* glyph = FindGlyph(face, code);
      if (glyph == nullptr) {
        if (pass == 0) missing(code);
        continue;
      }
      if (pen + glyph->width > kMaxWidth || glyph->height > kMaxHeight) break;
      if (pass == 0) {
        if (pen + glyph->width > width_) width_ = pen + glyph->width;
        if (glyph->height > height_) height_ = glyph->height;
      } else {
        Place(face, *glyph, pen);
      }
      pen += glyph->advance;
    }
    if (width_ == 0) return false;
    if (pass == 0) {
      for (int i = 0; i < pitch() * height_; ++i) bits_[i] = 0;
    }
  }
  return true;
}
