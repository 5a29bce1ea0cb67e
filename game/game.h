// Shared types, the game's variables and its three routines.
#pragma once

#include <cstdint>

// 0 for A up to 25 for Z.
using Letter = std::int32_t;

// Held by TypedLetter until a letter key is pressed for the letter now falling.
constexpr Letter kNoLetter = -1;

constexpr int kLetterCount = 26;
constexpr char kAlphabetText[kLetterCount + 1] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Set-1 scan codes of the keys the game reads.
constexpr int kEnterKeyCode = 0x1C;
constexpr std::uint8_t kLetterKeyCodes[kLetterCount] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

enum class GameState : std::int32_t { Title = 0, Falling = 1, Hit = 2, GameOver = 3 };

struct GameVariables {
  char Alphabet[kLetterCount + 1];
  ::GameState GameState;
  Letter LetterIndex;
  std::int32_t LetterX;
  std::int32_t LetterY;
  std::int32_t FallSpeed;
  std::int32_t HitsAtSpeed;
  std::int32_t Score;
};

// Frames in a row each key has been down, this one included; 1 means newly pressed.
extern std::int32_t KeyPressCount[256];
// The letter key most recently found newly pressed, or kNoLetter.
extern Letter TypedLetter;

void UpdateKeyCounters(const std::uint8_t keys[256]);
void DecodeTypedLetter();

// One frame of play: draws the frame's texts and advances the game. Not called once GameOver.
void RunGameStep(GameVariables& game);

// The whole program: start-up, frame loop, pause and shutdown. Returns the exit status.
int GameMain();
