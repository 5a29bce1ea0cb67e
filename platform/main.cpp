// On Windows, SDL2main supplies the GUI entry routine and calls this main.
#include <SDL_main.h>

#include "game.h"

int main(int /*argc*/, char* /*argv*/[]) { return GameMain(); }
