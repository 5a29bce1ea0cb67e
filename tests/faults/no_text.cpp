// Preloaded into the game by a fault run: SDL_ttf renders no text, as when it runs out of memory,
// so the game draws nothing at all.
#include <SDL_ttf.h>

extern "C" SDL_Surface* TTF_RenderUNICODE_Solid(TTF_Font*, const Uint16*, SDL_Color) {
  SDL_SetError("no text rendered in this fault run");
  return nullptr;
}
