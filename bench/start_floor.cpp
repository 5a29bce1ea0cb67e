// The least start to a picture that a window through SDL2 allows, timed by bench/run.sh beside
// the game's: SDL's video, a 640x480 window shown, its focus awaited (the game draws no frame
// before it has the focus), then the window surface filled white once. Runs until closed.
#include <SDL.h>

#include <cstdio>

int main() {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "start_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("start floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
  if (window == nullptr) {
    std::fprintf(stderr, "start_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Event event;
  bool closed = false;
  while (!closed && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) == 0) {
    if (SDL_WaitEventTimeout(&event, 5) != 0 && event.type == SDL_QUIT) closed = true;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!closed && surface != nullptr) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 255, 255, 255));
    SDL_UpdateWindowSurface(window);
  }
  while (!closed) {
    if (SDL_WaitEvent(&event) != 0 && event.type == SDL_QUIT) closed = true;
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
