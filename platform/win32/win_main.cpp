#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "game.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return GameMain(); }
