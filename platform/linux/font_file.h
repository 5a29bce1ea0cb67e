// A font file as SDL_ttf reads it: each read served from the few blocks kept in memory, read with
// pread only when the read leaves them. SDL's own file stream seeks in the file for every read
// FreeType makes, and a glyph's first rendering makes many, in the middle of play: in the outlines,
// the metrics and the index to them, a block each.
#pragma once

#include <SDL.h>

// The file at `path`, read through blocks of its own; nullptr with the SDL error set when it
// cannot be opened. Closing the stream closes the file.
SDL_RWops* OpenFontFile(const char* path);
