/*
 * Advances the game by one frame and draws it. The states are tested in order within one call, so
 * Enter on the title also draws the first letter, and a hit starts the next letter before the call
 * returns. KeyPressCount and TypedLetter must be brought up to date before each call.
 */
#include <cstdlib>

#include "game.h"
#include "platform.h"

namespace {

constexpr int kScreenHeight = 480;
constexpr int kLetterColumns = 600;
constexpr int kLetterStartY = -50;

// Every new letter needs a key press of its own: an earlier key never scores for it.
void StartFalling(GameVariables& game) {
  game.LetterX = std::rand() % kLetterColumns;
  game.LetterY = kLetterStartY;
  game.GameState = GameState::Falling;
  TypedLetter = kNoLetter;
}

}  // namespace

void RunGameStep(GameVariables& game) {
  if (game.GameState == GameState::Title) {
    const ColorValue white = PackColor(255, 255, 255);
    // "ポルカミ" and "Enterキーでスタート" in code page 932.
    DrawFormattedText(150, 160, white, "\x83\x7C\x83\x8B\x83\x4A\x83\x7E");
    DrawFormattedText(150, 200, white, "porukami");
    DrawFormattedText(150, 300, white, "Enter\x83\x4C\x81\x5B\x82\xC5\x83\x58\x83\x5E\x81\x5B\x83\x67");
    if (KeyPressCount[kEnterKeyCode] == 0) return;
    StartFalling(game);
  }

  if (game.GameState == GameState::Falling) {
    DrawFormattedText(game.LetterX, game.LetterY, PackColor(0, 255, 0), "%c", game.Alphabet[game.LetterIndex]);
    game.LetterY += game.FallSpeed;
    if (TypedLetter == game.LetterIndex) {
      ++game.Score;
      game.GameState = GameState::Hit;
    }
    // Tested after the hit, so a letter typed on its last frame still scores but the game ends. At
    // speed 3 a letter passes 480 on its 177th frame, at 481.
    if (game.LetterY > kScreenHeight) {
      DrawFormattedText(150, 200, PackColor(255, 255, 255), "GAME OVER   score:%d", game.Score);
      game.GameState = GameState::GameOver;
      return;
    }
  }

  if (game.GameState == GameState::Hit) {
    game.LetterIndex = std::rand() % kLetterCount;
    // Compared before counting, so speed s lasts s + 1 hits: two at speed 1, three at speed 2.
    if (game.HitsAtSpeed == game.FallSpeed) {
      ++game.FallSpeed;
      game.HitsAtSpeed = 0;
    } else {
      ++game.HitsAtSpeed;
    }
    StartFalling(game);
  }
}
