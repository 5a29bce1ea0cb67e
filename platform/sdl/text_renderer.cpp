/*
 * Turns code page 932 text into SDL surfaces of a requested pixel format, using a font file mapped
 * into memory. Render first asks Find for a kept surface; failing that, it decodes, rasterizes and
 * converts the text and keeps the result in the least recently used cache entry, or in one
 * separate slot when it is too wide. The renderer owns every surface it returns, and a later
 * Render, SetSize or Close may free it.
 */
#include "text_renderer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "cp932.h"

TextRenderer::~TextRenderer() { Close(); }

bool TextRenderer::Open(const std::string& file, int index, bool embolden, int size) {
  Close();
  // Mapped, as FreeType maps the files it opens itself: read through SDL's file stream, each
  // glyph's first rendering cost an lseek and a read, in the middle of play.
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SDL_SetError("cannot open %s: %s", file.c_str(), std::strerror(errno));
    return false;
  }
  struct stat status {};
  const bool sized = fstat(fd, &status) == 0 && status.st_size > 0 && status.st_size <= INT_MAX;
  void* mapped = sized ? mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0)
                       : MAP_FAILED;
  // Saved first, as close may change errno. The mapping itself outlives the descriptor.
  const int mapping_error = errno;
  close(fd);
  if (mapped == MAP_FAILED) {
    SDL_SetError("cannot map %s: %s", file.c_str(), sized ? std::strerror(mapping_error) : "not a font file's size");
    return false;
  }
  mapped_ = mapped;
  mapped_bytes_ = static_cast<std::size_t>(status.st_size);
  // The 1 makes SDL_ttf close the stream along with the font. Glyphs are read from the mapped
  // bytes on demand, so the mapping must last as long as the font.
  font_ = TTF_OpenFontIndexRW(SDL_RWFromConstMem(mapped_, static_cast<int>(mapped_bytes_)), 1, size, index);
  if (font_ == nullptr) {
    Close();
    return false;
  }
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
  // The font goes before the mapping it reads from.
  if (font_ != nullptr) TTF_CloseFont(font_);
  font_ = nullptr;
  if (mapped_ != nullptr) munmap(mapped_, mapped_bytes_);
  mapped_ = nullptr;
  size_ = 0;
  cell_height_ = 0;
}

bool TextRenderer::SetSize(int size) {
  if (font_ == nullptr || size <= 0) return false;
  // Find does not compare sizes, so texts kept at the old size would still match.
  ForgetTexts();
  if (TTF_SetFontSize(font_, size) != 0) return false;
  size_ = size;
  cell_height_ = TTF_FontHeight(font_);
  return true;
}

void TextRenderer::ForgetTexts() {
  for (CachedText& entry : cache_) {
    SDL_FreeSurface(entry.surface);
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
      // Only the recency changes on a hit; the id stays the one given at rendering, so a text
      // rendered again gets a new id.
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
    if (entry.last_use < oldest->last_use) oldest = &entry;
  }

  // Room for every byte as a character, plus the terminating zero.
  char16_t characters[2048];
  // One element is held back for the terminator, leaving room for 2047 characters.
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

  // At most one wide text is kept, and it goes at the next successful new rendering even if that
  // one fits the cache.
  SDL_FreeSurface(uncached_);
  uncached_ = nullptr;
  if (converted->w > kWidestCachedText) {
    uncached_ = converted;
    return converted;
  }
  // Evicting only now, after the steps that can fail, leaves the cache intact when a rendering
  // fails.
  SDL_FreeSurface(oldest->surface);
  oldest->text.assign(text);
  oldest->color = color;
  oldest->format = format->format;
  oldest->surface = converted;
  oldest->last_use = use_counter_;
  oldest->id = use_counter_;
  return converted;
}
