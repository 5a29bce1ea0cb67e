#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "game.h"
#include "platform.h"

int GameMain() {
  std::uint8_t keys[256] = {};
  GameVariables game;

  ChangeWindowMode(true);
  StartPlatform();
  const StartFailure failure = LastStartFailure();
  if (failure != StartFailure::kNone) std::fprintf(stderr, "porukami: %s\n", LastStartFailureReason());
  SetDrawTarget(kBackSurface);
  std::srand(static_cast<std::uint32_t>(std::time(nullptr)));
  game.LetterIndex = std::rand() % kLetterCount;
  std::memcpy(game.Alphabet, kAlphabetText, sizeof game.Alphabet);
  SetDefaultFontSize(32);
  game.GameState = GameState::Title;
  game.FallSpeed = 1;
  game.HitsAtSpeed = 0;
  game.Score = 0;
  game.LetterX = 0;
  game.LetterY = 0;

  if (PresentFrame() == 0) {
    for (;;) {
      if (HandleWindowMessages() != 0) break;
      if (ClearDrawSurface() != 0) break;
      GetKeySnapshot(keys);
      UpdateKeyCounters(keys);
      DecodeTypedLetter();
      // The game-over picture presented last pass stays on screen through the pause.
      if (game.GameState == GameState::GameOver) break;
      RunGameStep(game);
      if (PresentFrame() != 0) break;
    }
  }

  SleepMilliseconds(3000);
  ShutdownPlatform();
  // A second copy is no failure; anything else that kept the window from opening is.
  const bool failed = failure != StartFailure::kNone && failure != StartFailure::kAlreadyRunning;
  return failed ? 1 : 0;
}
