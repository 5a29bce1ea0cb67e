// The default font and the rendered texts it has drawn, kept ready to blit.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TextRenderer {
 public:
  TextRenderer() = default;
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;
  ~TextRenderer();

  // Opens the face at `size` pixels of character height; false with the SDL error when it can't.
  bool Open(const std::string& file, int index, bool embolden, int size);
  void Close();
  // Sets the character height, forgetting every text drawn at the old one.
  bool SetSize(int size);

  struct KeptText {
    SDL_Surface* surface = nullptr;
    // Never the same for two renderings, so it names text, colour, format and size at once.
    std::uint64_t id = 0;
  };
  // The kept rendering of `text` in `color` for `format`, no surface when there is none; renders
  // nothing and frees nothing.
  KeptText Find(std::string_view text, SDL_Color color, const SDL_PixelFormat* format);

  // The code page 932 `text` rendered in `color` into a surface of `format`, glyph pixels
  // opaque and all others colour-keyed; nullptr for an empty text or on an SDL error.
  // The surface stays owned by the renderer, and valid until the next call.
  SDL_Surface* Render(std::string_view text, SDL_Color color, const SDL_PixelFormat* format);

  int size() const { return size_; }
  // Height of the face's character cells, leading included.
  int cell_height() const { return cell_height_; }

 private:
  struct CachedText {
    std::string text;
    SDL_Color color{};
    Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
    SDL_Surface* surface = nullptr;
    std::uint64_t last_use = 0;
    std::uint64_t id = 0;
  };
  // Enough for every text of a whole game: the title lines, 26 letters and the score line.
  static constexpr int kCacheSize = 32;
  // Wider texts are rendered for the one drawing only, so a long text cannot pin megabytes.
  static constexpr int kWidestCachedText = 2 * 640;

  void ForgetTexts();

  TTF_Font* font_ = nullptr;
  int size_ = 0;
  // Asked of SDL_ttf once per size: it is read for every text drawn.
  int cell_height_ = 0;
  CachedText cache_[kCacheSize];
  std::uint64_t use_counter_ = 0;
  SDL_Surface* uncached_ = nullptr;
};
