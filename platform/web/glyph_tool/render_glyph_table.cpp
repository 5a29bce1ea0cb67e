// Renders every glyph the game can draw with the Linux build's text settings (SDL2_ttf, hinted
// for one bit a pixel, no kerning, emboldened when the face has no weight of 600 or more) into
// the C++ source of a glyph table, and checks that lines laid out from the table equal SDL_ttf's
// own rendering of each text the game draws.
// Usage: render_glyph_table FACE_FILE OUTPUT.cpp SIZE...
#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
// After fontconfig.h, which it needs.
#include <fontconfig/fcfreetype.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "glyph_line.h"

namespace {

// The double-byte characters of the title, code page 932 and Unicode.
struct TitleCharacter {
  // Both bytes in one number, the first byte high: 0x815B is the bytes 81 5B.
  std::uint16_t cp932;
  char16_t unicode;
};
constexpr TitleCharacter kTitleCharacters[] = {
    {0x815B, u'\u30FC'}, {0x82C5, u'\u3067'}, {0x834A, u'\u30AB'}, {0x834C, u'\u30AD'}, {0x8358, u'\u30B9'},
    {0x835E, u'\u30BF'}, {0x8367, u'\u30C8'}, {0x837C, u'\u30DD'}, {0x837E, u'\u30DF'}, {0x838B, u'\u30EB'},
};

// One text's pixels, true where there is ink. Rows follow one another without padding, so pixel
// (x, y) is at y * width + x.
struct Rendered {
  int width = 0;
  int height = 0;
  std::vector<bool> pixels;
};

// Never returns, so callers use a pointer straight after its null check, and the callback given to
// Compose can end the run from inside it.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "render_glyph_table: %s\n", what.c_str());
  std::exit(1);
}

// Draws `text` with the font's current style, hinting and kerning, and copies the result out so
// that the surface can be freed here. SDL_ttf reads the text up to its terminating zero, which
// c_str() supplies.
Rendered Render(TTF_Font* font, const std::u16string& text) {
  SDL_Surface* surface =
      TTF_RenderUNICODE_Solid(font, reinterpret_cast<const Uint16*>(text.c_str()), {255, 255, 255, 255});
  if (surface == nullptr) Fail(std::string("SDL_ttf cannot render: ") + TTF_GetError());
  Rendered rendered{surface->w, surface->h, {}};
  for (int y = 0; y < surface->h; ++y) {
    for (int x = 0; x < surface->w; ++x) {
      // A Solid surface holds one palette index a pixel, 0 being the background. Its rows are
      // `pitch` bytes apart, which may be more than its width.
      rendered.pixels.push_back(static_cast<const Uint8*>(surface->pixels)[y * surface->pitch + x] != 0);
    }
  }
  SDL_FreeSurface(surface);
  return rendered;
}

// Asks fontconfig for the weight of the file's first face. The comparison is on fontconfig's own
// scale, where FC_WEIGHT_DEMIBOLD stands for the weight 600.
bool NeedsEmboldening(const char* file) {
  int count = 0;
  FcPattern* pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file), 0, nullptr, &count);
  if (pattern == nullptr) Fail(std::string("fontconfig cannot read ") + file);
  // Kept when the face states no weight, so such a face counts as regular and is emboldened.
  int weight = FC_WEIGHT_REGULAR;
  FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight);
  FcPatternDestroy(pattern);
  return weight < FC_WEIGHT_DEMIBOLD;
}

struct Character {
  std::uint16_t cp932;
  char16_t unicode;
};

// The 95 printable ASCII characters, 0x20 to 0x7E, whose code serves as both encodings, then the
// title's 10: 105 in all.
std::vector<Character> TableCharacters() {
  std::vector<Character> characters;
  for (char16_t c = 0x20; c < 0x7F; ++c) characters.push_back({c, c});
  for (const TitleCharacter& c : kTitleCharacters) characters.push_back({c.cp932, c.unicode});
  return characters;
}

// The texts the game draws, in code page 932 and in Unicode.
std::vector<std::pair<std::string, std::u16string>> GameTexts(const std::vector<Character>& characters) {
  std::vector<std::pair<std::string, std::u16string>> texts = {
      {"\x83\x7C\x83\x8B\x83\x4A\x83\x7E", u"\u30DD\u30EB\u30AB\u30DF"},
      {"porukami", u"porukami"},
      {"Enter\x83\x4C\x81\x5B\x82\xC5\x83\x58\x83\x5E\x81\x5B\x83\x67",
       u"Enter\u30AD\u30FC\u3067\u30B9\u30BF\u30FC\u30C8"},
  };
  for (int score = 0; score <= 1000; ++score) {
    const std::string text = "GAME OVER   score:" + std::to_string(score);
    // The text is plain ASCII, so widening each char gives its UTF-16 unit.
    texts.push_back({text, std::u16string(text.begin(), text.end())});
  }
  // Every pair of the table's characters: the texts made of them all lay out alike.
  for (const Character& a : characters) {
    // 105 characters make 11025 ordered pairs, a character with itself included.
    for (const Character& b : characters) {
      std::string text;
      for (const Character& c : {a, b}) {
        // Double-byte codes go in lead byte first: 0x834A becomes 83 4A, while 0x41 adds the
        // single byte 41.
        if (c.cp932 > 0xFF) text.push_back(static_cast<char>(c.cp932 >> 8));
        text.push_back(static_cast<char>(c.cp932 & 0xFF));
      }
      texts.push_back({text, std::u16string{a.unicode, b.unicode}});
    }
  }
  return texts;
}

// What one size adds to the output. The pixels are not here: each glyph's bits_at points into the
// one array that all sizes share.
struct SizeTable {
  int size = 0;
  int cell_height = 0;
  std::vector<Glyph> glyphs;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) Fail("usage: render_glyph_table FACE_FILE OUTPUT.cpp SIZE...");
  const char* face_file = argv[1];
  if (TTF_Init() != 0) Fail(TTF_GetError());
  const bool embolden = NeedsEmboldening(face_file);
  const std::vector<Character> characters = TableCharacters();
  std::vector<std::uint8_t> bits;
  std::vector<SizeTable> tables;

  // Each size is rendered, packed and checked before the next one starts, while `bits` keeps
  // growing across them.
  for (int arg = 3; arg < argc; ++arg) {
    SizeTable table;
    table.size = std::atoi(argv[arg]);
    TTF_Font* font = TTF_OpenFont(face_file, table.size);
    if (font == nullptr) Fail(std::string("cannot open ") + face_file + ": " + TTF_GetError());
    // These settings shape the pixels and widths, so they come before the first render. Without
    // kerning a character's advance does not depend on its neighbour, which is what lets one
    // number per glyph describe it.
    TTF_SetFontStyle(font, embolden ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
    TTF_SetFontOutline(font, 0);
    TTF_SetFontKerning(font, 0);
    TTF_SetFontHinting(font, TTF_HINTING_MONO);
    table.cell_height = TTF_FontHeight(font);
    for (const Character& c : characters) {
      const Rendered alone = Render(font, std::u16string(1, c.unicode));
      // The pen moves on by what a second copy adds to the line.
      const Rendered twice = Render(font, std::u16string(2, c.unicode));
      // Width and height are stored in a byte each, and a line has room for kMaxHeight rows at
      // most.
      if (alone.width > 255 || alone.height > GlyphLine::kMaxHeight) Fail("a glyph too large for the table");
      Glyph glyph;
      glyph.code = c.cp932;
      glyph.width = static_cast<std::uint8_t>(alone.width);
      glyph.height = static_cast<std::uint8_t>(alone.height);
      // A glyph 9 pixels wide whose double is 17 wide advances by 8: the advance can be less than
      // the width, and neighbours then overlap.
      glyph.advance = static_cast<std::uint8_t>(twice.width - alone.width);
      // An offset from the start of the shared array, not from this size's first glyph.
      glyph.bits_at = static_cast<std::uint32_t>(bits.size());
      // Whole bytes per row: 9 pixels take (9 + 7) / 8 = 2.
      const int pitch = (alone.width + 7) / 8;
      for (int y = 0; y < alone.height; ++y) {
        for (int i = 0; i < pitch; ++i) {
          std::uint8_t byte = 0;
          // The leftmost pixel is the highest bit. In a row of 9 pixels the second byte can only
          // get 0x80, and its other seven bits stay 0.
          for (int b = 0; b < 8 && i * 8 + b < alone.width; ++b) {
            if (alone.pixels[static_cast<std::size_t>(y * alone.width + i * 8 + b)]) byte |= 0x80 >> b;
          }
          bits.push_back(byte);
        }
      }
      table.glyphs.push_back(glyph);
    }
    // Puts the table in ascending code, whatever order the characters were listed in.
    std::sort(table.glyphs.begin(), table.glyphs.end(), [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
    tables.push_back(table);

    // Borrows the storage of `tables` and `bits`, which may move when the next size is added. It
    // is therefore built after this size's last push_back and used only within this pass.
    const GlyphFace face{table.size, table.cell_height, tables.back().glyphs.data(),
                         static_cast<int>(tables.back().glyphs.size()), bits.data()};
    static GlyphLine line;
    for (const auto& [cp932, unicode] : GameTexts(characters)) {
      const Rendered whole = Render(font, unicode);
      if (!line.Compose(face, cp932.data(), cp932.size(),
                        [&](std::uint16_t) { Fail("a character left out: " + cp932); })) {
        Fail("nothing laid out for " + cp932);
      }
      // Sizes are compared first, as equal ones make every index below valid for both pictures.
      // The loops stop at the first pixel that differs.
      bool same = line.width() == whole.width && line.height() == whole.height;
      for (int y = 0; same && y < whole.height; ++y) {
        for (int x = 0; same && x < whole.width; ++x) {
          // Pixel 10 of a row is in byte 1 under the mask 0x80 >> 2 = 0x20.
          const bool set = (line.bits()[y * line.pitch() + x / 8] & (0x80 >> (x % 8))) != 0;
          same = set == whole.pixels[static_cast<std::size_t>(y * whole.width + x)];
        }
      }
      if (!same) Fail("the table's line differs from SDL_ttf's at size " + std::to_string(table.size) + ": " + cp932);
    }
    TTF_CloseFont(font);
  }

  // Opened only once every size has passed, so a failed check leaves an earlier output file as it
  // was.
  std::ofstream out(argv[2]);
  out << "// Made by render_glyph_table from " << face_file << (embolden ? ", emboldened" : "")
      << "; not to be edited.\n#include \"glyph_table.h\"\n\nnamespace {\n\nconst std::uint8_t kBits[] = {";
  // The cast makes the stream write a number, as it would write a std::uint8_t as a character. The
  // int{} around the glyph fields below does the same.
  for (std::size_t i = 0; i < bits.size(); ++i)
    out << (i % 24 == 0 ? "\n    " : " ") << static_cast<int>(bits[i]) << ",";
  out << "\n};\n";
  for (const SizeTable& table : tables) {
    // The size is part of the array's name, kGlyphs16 for 16, so the sizes on the command line
    // must differ.
    out << "\nconst Glyph kGlyphs" << table.size << "[] = {\n";
    for (const Glyph& g : table.glyphs) {
      out << "    {" << g.code << ", " << int{g.width} << ", " << int{g.height} << ", " << int{g.advance} << ", "
          << g.bits_at << "},\n";
    }
    out << "};\n";
  }
  out << "\n}  // namespace\n\nconst GlyphFace kGlyphFaces[] = {\n";
  for (const SizeTable& table : tables) {
    out << "    {" << table.size << ", " << table.cell_height << ", kGlyphs" << table.size << ", "
        << table.glyphs.size() << ", kBits},\n";
  }
  out << "};\nconst int kGlyphFaceCount = " << tables.size() << ";\nconst char kGlyphSource[] = \""
      << std::filesystem::path(face_file).filename().string() << (embolden ? ", emboldened" : "") << "\";\n";
  // A failed open shows up here too, since the stream keeps its error state through the writes.
  if (!out) Fail(std::string("cannot write ") + argv[2]);
  TTF_Quit();
  return 0;
}
