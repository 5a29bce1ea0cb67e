// Text as GDI draws it: the default font made from the face face_choice.h picks, each string
// drawn with TextOutW, unsmoothed, white on black on a 1-bit DIB section whose bits are the
// glyph image.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "backend.h"
#include "cp932.h"
#include "face_choice.h"
#include "text_format.h"
#include "win32_backend.h"

namespace {

// "ＭＳ ゴシック", written out so that the source's encoding does not matter.
constexpr wchar_t kFaceName[] = L"\xFF2D\xFF33 \x30B4\x30B7\x30C3\x30AF";
// The title's kana ("ポルカミ", "キーでスタート"), which the face must have.
constexpr wchar_t kTitleKana[] = L"\x30DD\x30EB\x30AB\x30DF\x30AD\x30FC\x3067\x30B9\x30BF\x30FC\x30C8";
// The size the faces are tried at.
constexpr int kCheckSize = 16;

struct Glyphs {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old_bitmap = nullptr;
  std::uint8_t* bits = nullptr;
  int bitmap_width = 0;
  int bitmap_height = 0;

  HFONT font = nullptr;
  HGDIOBJ old_font = nullptr;
  BYTE charset = DEFAULT_CHARSET;
  // The face the font is made from, chosen once.
  std::wstring face_name;
  int cell_height = 0;
  // Room right of a text's advance box for glyphs that reach past it.
  int ink_margin = 0;
  wchar_t text[sizeof DrawnText::bytes];
};

Glyphs glyphs;

int PitchOf(int width) { return (width + 31) / 32 * 4; }

// Makes the 1-bit surface at least `width` x `height`; false when it cannot.
bool FitBitmap(int width, int height) {
  if (width <= glyphs.bitmap_width && height <= glyphs.bitmap_height) return true;
  width = width > glyphs.bitmap_width ? width : glyphs.bitmap_width;
  height = height > glyphs.bitmap_height ? height : glyphs.bitmap_height;
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[2];
  } info{};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = width;
  info.header.biHeight = -height;  // top-down
  info.header.biPlanes = 1;
  info.header.biBitCount = 1;
  info.header.biCompression = BI_RGB;
  info.colors[1] = RGBQUAD{255, 255, 255, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(glyphs.dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) {
    LogWin32Error("CreateDIBSection");
    return false;
  }
  HGDIOBJ old = SelectObject(glyphs.dc, bitmap);
  if (glyphs.bitmap != nullptr) {
    DeleteObject(glyphs.bitmap);
  } else {
    glyphs.old_bitmap = old;
  }
  glyphs.bitmap = bitmap;
  glyphs.bits = static_cast<std::uint8_t*>(bits);
  glyphs.bitmap_width = width;
  glyphs.bitmap_height = height;
  return true;
}

void ReleaseFont() {
  if (glyphs.font == nullptr) return;
  SelectObject(glyphs.dc, glyphs.old_font);
  DeleteObject(glyphs.font);
  glyphs.font = nullptr;
  glyphs.old_font = nullptr;
}

// On Korean and Chinese systems the font mapper is asked for that system's CJK faces.
BYTE CjkCharset() {
  switch (GetACP()) {
    case 936:
      return GB2312_CHARSET;
    case 949:
      return HANGUL_CHARSET;
    case 950:
      return CHINESEBIG5_CHARSET;
    default:
      return SHIFTJIS_CHARSET;
  }
}

HFONT CreateDefaultFont(int size, const wchar_t* face) {
  return CreateFontW(-size, 0, 0, 0, 600, FALSE, FALSE, FALSE, glyphs.charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     NONANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, face);
}

// What the font mapper gives for `name`: the face, whether it has the title's kana, its pitch.
FaceCheck CheckFace(const std::wstring& name) {
  FaceCheck got;
  HFONT font = CreateDefaultFont(kCheckSize, name.c_str());
  if (font == nullptr) return got;
  HDC dc = glyphs.dc;
  HGDIOBJ old_font = SelectObject(dc, font);
  wchar_t face[LF_FACESIZE] = L"";
  GetTextFaceW(dc, LF_FACESIZE, face);
  got.face = face;
  constexpr int kKanaCount = static_cast<int>(std::size(kTitleKana)) - 1;
  WORD indices[kKanaCount];
  got.has_glyphs = GetGlyphIndicesW(dc, kTitleKana, kKanaCount, indices, GGI_MARK_NONEXISTING_GLYPHS) == kKanaCount;
  for (WORD index : indices) got.has_glyphs = got.has_glyphs && index != 0xFFFF;
  TEXTMETRICW metrics{};
  // TMPF_FIXED_PITCH set means a variable pitch.
  got.fixed_pitch = GetTextMetricsW(dc, &metrics) && (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;
  SelectObject(dc, old_font);
  DeleteObject(font);
  return got;
}

int CALLBACK ListFace(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD, LPARAM faces_pointer) {
  auto& faces = *reinterpret_cast<std::vector<ListedFace>*>(faces_pointer);
  const std::wstring name = font->lfFaceName;
  // "@" names the same faces for vertical writing; a face comes once for each of its scripts.
  if (name.empty() || name[0] == L'@') return 1;
  for (const ListedFace& listed : faces) {
    if (listed.name == name) return 1;
  }
  faces.push_back(ListedFace{name, (metrics->tmPitchAndFamily & TMPF_FIXED_PITCH) == 0});
  return 1;
}

// The faces the system has for the character set asked for.
std::vector<ListedFace> ListFaces() {
  std::vector<ListedFace> faces;
  LOGFONTW wanted{};
  wanted.lfCharSet = glyphs.charset;
  EnumFontFamiliesExW(glyphs.dc, &wanted, ListFace, reinterpret_cast<LPARAM>(&faces), 0);
  return faces;
}

void ChooseFontFace() {
  glyphs.charset = CjkCharset();
  const FaceChoice choice = ChooseFace(
      kFaceName, CheckFace, ListFaces, [](FaceStep step, const std::wstring& name, const FaceCheck& got, bool taken) {
        LogLine("font face: trying %s, \"%s\": got %s, %s the title's kana, %s pitch%s", FaceStepText(step),
                ToUtf8(name.c_str()).c_str(), ToUtf8(got.face.c_str()).c_str(), got.has_glyphs ? "with" : "without",
                got.fixed_pitch ? "fixed" : "variable", taken ? ": taken" : "");
      });
  if (!choice.passed) LogLine("font face: no face has the title's kana; the mapper's answer stays");
  glyphs.face_name = choice.name;
}

}  // namespace

bool OpenGlyphs(std::string& error) {
  glyphs.dc = CreateCompatibleDC(nullptr);
  if (glyphs.dc == nullptr || !FitBitmap(kAreaWidth, kCheckSize)) {
    error = "cannot make the surface text is drawn on (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  SetBkMode(glyphs.dc, TRANSPARENT);
  SetTextColor(glyphs.dc, RGB(255, 255, 255));
  return true;
}

void CloseGlyphs() {
  ReleaseFont();
  if (glyphs.dc != nullptr) {
    if (glyphs.old_bitmap != nullptr) SelectObject(glyphs.dc, glyphs.old_bitmap);
    DeleteDC(glyphs.dc);
  }
  if (glyphs.bitmap != nullptr) DeleteObject(glyphs.bitmap);
  // The face stays chosen for the next opening.
  std::wstring face_name = std::move(glyphs.face_name);
  const BYTE charset = glyphs.charset;
  glyphs = Glyphs{};
  glyphs.face_name = std::move(face_name);
  glyphs.charset = charset;
}

bool SetGlyphSize(int size, int& cell_height) {
  if (glyphs.face_name.empty()) ChooseFontFace();
  HFONT font = CreateDefaultFont(size, glyphs.face_name.c_str());
  if (font == nullptr) {
    LogWin32Error("CreateFontW");
    return false;
  }
  ReleaseFont();
  glyphs.font = font;
  glyphs.old_font = SelectObject(glyphs.dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(glyphs.dc, &metrics);
  wchar_t face[LF_FACESIZE] = L"";
  GetTextFaceW(glyphs.dc, LF_FACESIZE, face);
  glyphs.cell_height = metrics.tmHeight > 0 ? metrics.tmHeight : size;
  glyphs.ink_margin = size / 4 + metrics.tmOverhang;
  cell_height = glyphs.cell_height;
  LogLine(
      "font: %s at %d px (asked for \"%s\", charset %d, weight 600, fixed pitch, no smoothing): height %ld, "
      "ascent %ld, descent %ld, internal leading %ld, average width %ld, max width %ld, weight %ld, overhang %ld, "
      "charset %d",
      ToUtf8(face).c_str(), size, ToUtf8(glyphs.face_name.c_str()).c_str(), glyphs.charset, metrics.tmHeight,
      metrics.tmAscent, metrics.tmDescent, metrics.tmInternalLeading, metrics.tmAveCharWidth, metrics.tmMaxCharWidth,
      metrics.tmWeight, metrics.tmOverhang, metrics.tmCharSet);
  return true;
}

bool RenderGlyphs(const char* text, std::size_t length, GlyphImage& image) {
  if (glyphs.font == nullptr) return false;
  const int units = static_cast<int>(
      DecodeCp932(text, length, reinterpret_cast<char16_t*>(glyphs.text), sizeof glyphs.text / sizeof glyphs.text[0]));
  SIZE extent{0, 0};
  if (!GetTextExtentPoint32W(glyphs.dc, glyphs.text, units, &extent)) return false;
  const int width = static_cast<int>(extent.cx) + glyphs.ink_margin;
  const int height = glyphs.cell_height;
  if (!FitBitmap(width, height)) return false;
  PatBlt(glyphs.dc, 0, 0, width, height, BLACKNESS);
  if (!TextOutW(glyphs.dc, 0, 0, glyphs.text, units)) {
    LogWin32Error("TextOutW");
    return false;
  }
  // GDI's queued drawing must reach the bits before they are read.
  GdiFlush();
  image.width = width;
  image.height = height;
  image.pitch = PitchOf(glyphs.bitmap_width);
  image.bits = glyphs.bits;
  return true;
}
