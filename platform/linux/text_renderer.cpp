/*
 * Draws code page 932 texts with one SDL_ttf font and keeps the resulting surfaces for reuse.
 * Render asks Find first; on a miss it decodes, draws and converts the text, then stores it over
 * the least recently used entry, or apart from the cache when it is too wide. Closing the font or
 * changing its size frees the kept surfaces.
 */
#include "text_renderer.h"

#include "cp932.h"
#include "font_file.h"

TextRenderer::~TextRenderer() { Close(); }

bool TextRenderer::Open(const std::string& file, int index, bool embolden, int size) {
  Close();
  SDL_RWops* stream = OpenFontFile(file.c_str());
  if (stream == nullptr) return false;
  // The 1 hands the stream to SDL_ttf, which closes it even when the opening fails.
  font_ = TTF_OpenFontIndexRW(stream, 1, size, index);
  if (font_ == nullptr) return false;
  size_ = size;
  TTF_SetFontStyle(font_, embolden ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
  TTF_SetFontOutline(font_, 0);
  TTF_SetFontKerning(font_, 0);
  // Hinted for one-bit rendering, so the unsmoothed strokes stay whole and even.
  TTF_SetFontHinting(font_, TTF_HINTING_MONO);
  cell_height_ = TTF_FontHeight(font_);
  return true;
}

void TextRenderer::Close() {
  ForgetTexts();
  if (font_ != nullptr) TTF_CloseFont(font_);
  font_ = nullptr;
  size_ = 0;
  cell_height_ = 0;
}

bool TextRenderer::SetSize(int size) {
  if (font_ == nullptr || size <= 0) return false;
  // Find compares no size, so a text kept from the old size would still match.
  ForgetTexts();
  if (TTF_SetFontSize(font_, size) != 0) return false;
  size_ = size;
  cell_height_ = TTF_FontHeight(font_);
  return true;
}

void TextRenderer::ForgetTexts() {
  for (CachedText& entry : cache_) {
    SDL_FreeSurface(entry.surface);
    // The reset puts last_use back to 0, while use_counter_ runs on so that no id comes twice.
    entry = CachedText{};
  }
  SDL_FreeSurface(uncached_);
  uncached_ = nullptr;
}

TextRenderer::KeptText TextRenderer::Find(std::string_view text, SDL_Color color, const SDL_PixelFormat* format) {
  if (font_ == nullptr || text.empty()) return {};
  for (CachedText& entry : cache_) {
    if (entry.surface != nullptr && entry.format == format->format && entry.color.r == color.r &&
        entry.color.g == color.g && entry.color.b == color.b && entry.text == text) {
      entry.last_use = ++use_counter_;
      return {entry.surface, entry.id};
    }
  }
  return {};
}

SDL_Surface* TextRenderer::Render(std::string_view text, SDL_Color color, const SDL_PixelFormat* format) {
  if (font_ == nullptr || text.empty()) return nullptr;
  if (SDL_Surface* kept = Find(text, color, format).surface) return kept;
  ++use_counter_;
  CachedText* oldest = &cache_[0];
  for (CachedText& entry : cache_) {
    // Unused entries hold 0 and go first, and a tie keeps the earlier one: last uses 5, 0, 0, 3
    // pick the second.
    if (entry.last_use < oldest->last_use) oldest = &entry;
  }

  // Room for every byte as a character, plus the terminating zero.
  char16_t characters[2048];
  const std::size_t count =
      DecodeCp932(text.data(), text.size(), characters, sizeof characters / sizeof characters[0] - 1);
  characters[count] = 0;
  SDL_Surface* glyphs = TTF_RenderUNICODE_Solid(font_, reinterpret_cast<const Uint16*>(characters), color);
  if (glyphs == nullptr) return nullptr;
  SDL_Surface* converted = SDL_ConvertSurface(glyphs, format, 0);
  SDL_FreeSurface(glyphs);
  if (converted == nullptr) return nullptr;
  // Run-length coding makes blitting the few glyph pixels cheaper than walking the whole box.
  SDL_SetSurfaceRLE(converted, 1);

  // Reached only with a finished surface, so a failed rendering leaves the kept texts untouched.
  SDL_FreeSurface(uncached_);
  uncached_ = nullptr;
  if (converted->w > kWidestCachedText) {
    uncached_ = converted;
    return converted;
  }
  SDL_FreeSurface(oldest->surface);
  oldest->text.assign(text);
  oldest->color = color;
  oldest->format = format->format;
  oldest->surface = converted;
  oldest->last_use = use_counter_;
  // Find raises last_use on a hit but leaves id alone.
  oldest->id = use_counter_;
  return converted;
}
