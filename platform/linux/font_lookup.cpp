#include "font_lookup.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>

#include <clocale>
#include FT_FREETYPE_H

namespace {

constexpr FcChar32 kJapaneseProbe = 0x30DD;  // katakana "po", the first glyph of the title

// Whether the face's Latin letters and digits all advance by the same width.
bool HasFixedPitchLatin(const char* file, int index) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  bool fixed = false;
  FT_Face face = nullptr;
  if (FT_New_Face(library, file, index, &face) == 0) {
    FT_Pos width = -1;
    fixed = true;
    for (const char probe : {'i', 'W', 'M', '0', 'l'}) {
      if (FT_Load_Char(face, probe, FT_LOAD_NO_SCALE) != 0) {
        fixed = false;
        break;
      }
      if (width < 0) width = face->glyph->advance.x;
      fixed = fixed && face->glyph->advance.x == width;
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return fixed;
}

bool IsUsableJapaneseMonospace(FcPattern* font) {
  FcCharSet* charset = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) return false;
  if (!FcCharSetHasChar(charset, kJapaneseProbe) || !FcCharSetHasChar(charset, 'A')) return false;
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return false;
  int spacing = FC_PROPORTIONAL;
  FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
  if (spacing != FC_PROPORTIONAL) return true;
  // Many Japanese faces (VL Gothic, Noto Sans Mono CJK) declare no spacing: measure them.
  int index = 0;
  FcPatternGetInteger(font, FC_INDEX, 0, &index);
  return HasFixedPitchLatin(reinterpret_cast<const char*>(file), index);
}

void DescribeFace(FcPattern* font, FontFace& face) {
  FcChar8* text = nullptr;
  FcPatternGetString(font, FC_FILE, 0, &text);
  face.file = reinterpret_cast<const char*>(text);
  face.index = 0;
  FcPatternGetInteger(font, FC_INDEX, 0, &face.index);
  if (FcPatternGetString(font, FC_FAMILY, 0, &text) == FcResultMatch) face.family = reinterpret_cast<const char*>(text);
  int weight = FC_WEIGHT_REGULAR;
  FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
  face.needs_emboldening = weight < FC_WEIGHT_DEMIBOLD;
}

// The lookup runs beside SDL's start-up, which sets and restores the global locale; glibc allows
// that only while no other thread reads it. So the lookup's thread reads a C locale of its own,
// which also parses the configuration's numbers with a decimal point whatever the user's locale.
struct ThreadCLocale {
  locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  locale_t previous = c != nullptr ? uselocale(c) : nullptr;
  ThreadCLocale() = default;
  ThreadCLocale(const ThreadCLocale&) = delete;
  ThreadCLocale& operator=(const ThreadCLocale&) = delete;
  ~ThreadCLocale() {
    if (c == nullptr) return;
    uselocale(previous);
    freelocale(c);
  }
};

}  // namespace

bool FindJapaneseMonospaceFace(FontFace& face, std::string& error) {
  const ThreadCLocale c_locale;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) {
    error = "fontconfig could not be set up";
    return false;
  }
  FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>("monospace:lang=ja"));
  FcPatternAddInteger(wanted, FC_WEIGHT, FC_WEIGHT_DEMIBOLD);
  FcConfigSubstitute(config, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);

  bool found = false;
  FcResult result;
  if (FcPattern* best = FcFontMatch(config, wanted, &result)) {
    if (IsUsableJapaneseMonospace(best)) {
      DescribeFace(best, face);
      found = true;
    }
    FcPatternDestroy(best);
  }
  if (!found) {
    // The best match can be a face without Japanese glyphs; take the nearest one that has them.
    if (FcFontSet* candidates = FcFontSort(config, wanted, FcFalse, nullptr, &result)) {
      for (int i = 0; i < candidates->nfont && !found; ++i) {
        FcPattern* font = FcFontRenderPrepare(config, wanted, candidates->fonts[i]);
        if (font != nullptr && IsUsableJapaneseMonospace(font)) {
          DescribeFace(font, face);
          found = true;
        }
        if (font != nullptr) FcPatternDestroy(font);
      }
      FcFontSetDestroy(candidates);
    }
  }
  FcPatternDestroy(wanted);
  FcConfigDestroy(config);
  if (!found) error = "no fixed-pitch font with Japanese glyphs (install fonts-ipafont-gothic)";
  return found;
}
