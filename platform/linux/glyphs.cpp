// The glyphs: the default font through SDL_ttf, rendered unsmoothed into one bit a pixel.
#include <SDL_ttf.h>

#include <string>
#include <thread>
#include <vector>

#include "backend.h"
#include "cp932.h"
#include "font_lookup.h"
#include "linux_backend.h"

namespace {

constexpr int kStartSize = 16;

struct Font {
  std::thread start;
  FontFace face;
  bool ttf_started = false;
  TTF_Font* font = nullptr;
  // Why not, and the SDL_ttf call that failed with SDL's error, for Log.txt once the thread ends.
  std::string error;
  std::string failed_call;
  std::vector<std::uint8_t> bits;
};

Font font;

// Finds and opens the face, in the start-up's thread of its own.
void StartFont() {
  if (!FindJapaneseMonospaceFace(font.face, font.error)) return;
  if (TTF_Init() != 0) {
    font.failed_call = std::string("TTF_Init: ") + SDL_GetError();
    font.error = std::string("cannot start font rendering: ") + TTF_GetError();
    return;
  }
  font.ttf_started = true;
  font.font = TTF_OpenFontIndex(font.face.file.c_str(), kStartSize, font.face.index);
  if (font.font == nullptr) {
    font.failed_call = std::string("TTF_OpenFontIndex: ") + SDL_GetError();
    font.error = "cannot open the font " + font.face.file + ": " + TTF_GetError();
    return;
  }
  TTF_SetFontStyle(font.font, font.face.needs_emboldening ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
  TTF_SetFontKerning(font.font, 0);
  // Hinted for one-bit rendering, so the unsmoothed strokes stay whole and even.
  TTF_SetFontHinting(font.font, TTF_HINTING_MONO);
}

}  // namespace

void BeginFontStart() {
  CloseFont();
  font.start = std::thread(StartFont);
}

bool EndFontStart(std::string& error) {
  if (font.start.joinable()) font.start.join();
  if (font.font == nullptr) {
    if (!font.failed_call.empty()) LogLine("error: %s", font.failed_call.c_str());
    error = font.error.empty() ? "the font could not be opened" : font.error;
    return false;
  }
  LogLine("font: %s (face %d, %s)%s", font.face.file.c_str(), font.face.index, font.face.family.c_str(),
          font.face.needs_emboldening ? ", emboldened to weight 600" : "");
  return true;
}

void CloseFont() {
  if (font.start.joinable()) font.start.join();
  if (font.font != nullptr) TTF_CloseFont(font.font);
  if (font.ttf_started) TTF_Quit();
  font.font = nullptr;
  font.ttf_started = false;
  font.error.clear();
  font.failed_call.clear();
  font.bits = {};
}

bool SetGlyphSize(int size, int& cell_height) {
  if (font.font == nullptr || size <= 0 || TTF_SetFontSize(font.font, size) != 0) return false;
  cell_height = TTF_FontHeight(font.font);
  return true;
}

bool RenderGlyphs(const char* text, std::size_t length, GlyphImage& image) {
  if (font.font == nullptr) return false;
  // Room for every byte as a character, plus the terminating zero.
  std::u16string characters(length + 1, u'\0');
  characters.resize(DecodeCp932(text, length, characters.data(), length));
  // Solid: a palette of the background (0) and the glyphs' colour (1), no smoothing.
  SDL_Surface* glyphs = TTF_RenderUNICODE_Solid(font.font, reinterpret_cast<const Uint16*>(characters.c_str()),
                                                SDL_Color{255, 255, 255, 255});
  if (glyphs == nullptr) {
    LogLine("error: rendering text: %s", SDL_GetError());
    return false;
  }
  image.width = glyphs->w;
  image.height = glyphs->h;
  image.pitch = (glyphs->w + 7) / 8;
  font.bits.assign(static_cast<std::size_t>(image.pitch) * static_cast<std::size_t>(image.height), 0);
  for (int y = 0; y < glyphs->h; ++y) {
    const Uint8* in = static_cast<const Uint8*>(glyphs->pixels) + static_cast<std::ptrdiff_t>(y) * glyphs->pitch;
    std::uint8_t* out = font.bits.data() + static_cast<std::ptrdiff_t>(y) * image.pitch;
    for (int x = 0; x < glyphs->w; ++x) {
      if (in[x] != 0) out[x >> 3] = static_cast<std::uint8_t>(out[x >> 3] | (0x80 >> (x & 7)));
    }
  }
  SDL_FreeSurface(glyphs);
  image.bits = font.bits.data();
  return true;
}
