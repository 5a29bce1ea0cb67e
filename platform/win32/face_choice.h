// Which face the default font is made from. The font mapper answers every name with some face,
// so each answer is checked: it must have the title's glyphs and a fixed pitch. Knows no system:
// the layer makes the fonts and lists the faces.
#pragma once

#include <string>
#include <vector>

// What the mapper gave for a name asked for.
struct FaceCheck {
  std::wstring face;
  bool has_glyphs = false;
  bool fixed_pitch = false;
};

// A face the system lists for the character set asked for.
struct ListedFace {
  std::wstring name;
  bool fixed_pitch = false;
};

enum class FaceStep { kRequested, kMsGothic, kFixedOfCharset, kAnyWithGlyphs };

constexpr const char* FaceStepText(FaceStep step) {
  switch (step) {
    case FaceStep::kRequested:
      return "the face asked for";
    case FaceStep::kMsGothic:
      return "MS Gothic";
    case FaceStep::kFixedOfCharset:
      return "a fixed-pitch face of the character set";
    case FaceStep::kAnyWithGlyphs:
      return "any face with the glyphs";
  }
  return "?";
}

// The name to make the font from, and whether its face passed.
struct FaceChoice {
  std::wstring name;
  bool passed = false;
};

// Tries `requested`, then "MS Gothic", then the fixed-pitch faces of `list()`, each for glyphs
// and fixed pitch; then every face of `list()` for glyphs alone. `check(name)` makes the font and
// says what it got; `note(step, name, got, taken)` hears of each try. Where nothing passes, the
// mapper's answer for `requested` stays.
template <typename Check, typename List, typename Note>
FaceChoice ChooseFace(const std::wstring& requested, Check check, List list, Note note) {
  const auto passes = [&](FaceStep step, const std::wstring& name, bool needs_fixed_pitch) {
    const FaceCheck got = check(name);
    const bool taken = got.has_glyphs && (got.fixed_pitch || !needs_fixed_pitch);
    note(step, name, got, taken);
    return taken;
  };
  if (passes(FaceStep::kRequested, requested, true)) return {requested, true};
  const std::wstring ms_gothic = L"MS Gothic";
  if (passes(FaceStep::kMsGothic, ms_gothic, true)) return {ms_gothic, true};
  const std::vector<ListedFace> listed = list();
  for (const ListedFace& face : listed) {
    if (face.fixed_pitch && passes(FaceStep::kFixedOfCharset, face.name, true)) return {face.name, true};
  }
  for (const ListedFace& face : listed) {
    if (passes(FaceStep::kAnyWithGlyphs, face.name, false)) return {face.name, true};
  }
  return {requested, false};
}
