/*
 * Enters the program on Windows: stderr is connected before GameMain, whose result becomes the
 * exit code.
 */
#include "game.h"
#include "win32_backend.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  ConnectStderr();
  return GameMain();
}
