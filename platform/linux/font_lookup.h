// The default font: a fixed-pitch Japanese face, found through fontconfig.
#pragma once

#include <string>

struct FontFace {
  std::string file;
  int index = 0;
  std::string family;
  // The face has no weight of 600 or more, so the bold style is to be made from the regular one.
  bool needs_emboldening = false;
};

// Finds a fixed-pitch face with Japanese glyphs; false with `error` set when there is none.
bool FindJapaneseMonospaceFace(FontFace& face, std::string& error);
