// The key tracker and the game step, frame after frame, on input-chosen key snapshots and
// random numbers, checked against the game's invariants after every step.
//
// Input: [n][n 4-byte rand() results][records...], each record [repeat][256-byte snapshot]:
// the snapshot is taken for 1 + repeat frames in a row. rand() cycles through its n results.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game.h"
#include "platform.h"

namespace {

constexpr std::size_t kSnapshotSize = 256;

// Points into the fuzzer's input without owning it, so it is valid for one run only and is set
// anew before the first draw of each.
struct RandScript {
  const std::uint8_t* values = nullptr;
  std::size_t count = 0;
  std::size_t next = 0;
} rand_script;

// What one game step drew.
struct StepTexts {
  int letters = 0;
  char letter = 0;
  int letter_x = 0;
  int letter_y = 0;
  int game_overs = 0;
  int score = 0;
  int others = 0;
} drawn;

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int rand() noexcept {
  if (rand_script.count == 0) return 0;
  // Wraps round the script: with 3 results the fourth call reads the first again. The check for a
  // count of 0 must come first, or the modulo would divide by zero.
  const std::uint8_t* value = rand_script.values + 4 * (rand_script.next++ % rand_script.count);
  std::uint32_t result;
  // The values start one byte into the input and may be misaligned, hence the copy.
  std::memcpy(&result, value, sizeof result);
  // RAND_MAX serves as a bit mask, which keeps the result in the range of rand() and never
  // negative.
  return static_cast<int>(result & RAND_MAX);
}

ColorValue PackColor(int red, int green, int blue) { return static_cast<ColorValue>(red << 16 | green << 8 | blue); }

int DrawFormattedText(int x, int y, ColorValue color, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // The colour is compared too, so that only a green %c counts as the falling letter. Any other
  // text but the score goes to others, which must stay 0 during play.
  if (std::strcmp(format, "%c") == 0 && color == PackColor(0, 255, 0)) {
    ++drawn.letters;
    drawn.letter = static_cast<char>(va_arg(arguments, int));
    drawn.letter_x = x;
    drawn.letter_y = y;
  } else if (std::strcmp(format, "GAME OVER   score:%d") == 0) {
    ++drawn.game_overs;
    drawn.score = va_arg(arguments, int);
  } else {
    ++drawn.others;
  }
  va_end(arguments);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t rand_count = data[0];
  // With data[0] = 2 the header takes 1 + 8 = 9 bytes; a shorter input is dropped before anything
  // reads past its end.
  if (size < 1 + 4 * rand_count) return 0;
  rand_script = {data + 1, rand_count, 0};
  const std::uint8_t* records = data + 1 + 4 * rand_count;
  // Rounds down, so an incomplete last record is ignored: 530 bytes with 2 rand results leave 521,
  // which is 2 records of 257 and 7 spare bytes.
  const std::size_t record_count = (size - 1 - 4 * rand_count) / (1 + kSnapshotSize);

  // As at program start.
  std::memset(KeyPressCount, 0, sizeof KeyPressCount);
  TypedLetter = kNoLetter;
  GameVariables game{};
  std::memcpy(game.Alphabet, kAlphabetText, sizeof game.Alphabet);
  game.GameState = GameState::Title;
  // Uses up the first scripted result; the first x and all later draws come from those after it.
  game.LetterIndex = rand() % kLetterCount;
  game.FallSpeed = 1;

  // Every key counts as up before the first frame, so one that is down in it is newly pressed.
  std::uint8_t last[kSnapshotSize] = {};
  int hits = 0;
  for (std::size_t r = 0; r < record_count && game.GameState != GameState::GameOver; ++r) {
    const std::uint8_t* record = records + r * (1 + kSnapshotSize);
    const std::uint8_t* snapshot = record + 1;
    for (int frame = 0; frame <= record[0] && game.GameState != GameState::GameOver; ++frame) {
      int typed_now = kNoLetter;
      // Works out the expected letter without the tracker. Counting down leaves the earliest
      // letter in typed_now: with B and K both newly down, 10 is overwritten by 1.
      for (int letter = kLetterCount - 1; letter >= 0; --letter) {
        const int code = kLetterKeyCodes[letter];
        if (snapshot[code] != 0 && last[code] == 0) typed_now = letter;
      }
      UpdateKeyCounters(snapshot);
      DecodeTypedLetter();
      for (std::size_t code = 0; code < kSnapshotSize; ++code) {
        Check(KeyPressCount[code] >= 0, "KeyPressCount never negative");
        Check((KeyPressCount[code] == 0) == (snapshot[code] == 0), "KeyPressCount is 0 exactly while up");
        Check((KeyPressCount[code] == 1) == (snapshot[code] != 0 && last[code] == 0), "1 means newly pressed");
      }
      // Has to follow the checks above, which compare this snapshot with the previous one.
      std::memcpy(last, snapshot, kSnapshotSize);
      Check(TypedLetter == kNoLetter || (TypedLetter >= 0 && TypedLetter < kLetterCount),
            "TypedLetter kNoLetter or 0..25");

      // A hit replaces LetterIndex within the step, so the checks on the drawn letter and on the
      // hit need the old value.
      const GameVariables before = game;
      drawn = StepTexts{};
      RunGameStep(game);

      Check(game.GameState == GameState::Title || game.GameState == GameState::Falling ||
                game.GameState == GameState::GameOver,
            "GameState never Hit (or anything else) between steps");
      // Judged by the state before the step, because the step in which Enter starts play still
      // draws the three title texts.
      Check(drawn.others == (before.GameState == GameState::Title ? 3 : 0), "title texts only on the title");
      Check(game.LetterIndex >= 0 && game.LetterIndex < kLetterCount, "LetterIndex 0..25");
      if (game.GameState == GameState::Title) {
        Check(snapshot[kEnterKeyCode] == 0, "Enter down starts play");
        Check(drawn.letters == 0, "no letter on the title");
        continue;
      }
      Check(game.LetterX >= 0 && game.LetterX <= 599, "LetterX 0..599 once playing");
      Check(drawn.letters == 1 && drawn.letter == kAlphabetText[before.LetterIndex], "the falling letter drawn once");
      const bool started_now = before.GameState == GameState::Title;
      // The step that leaves the title must score no hit, even if the letter's key goes down
      // together with Enter.
      const bool hit = !started_now && typed_now == before.LetterIndex;
      hits += hit ? 1 : 0;
      Check(game.Score == hits, "Score equals the hits made");
      Check(game.FallSpeed >= 1 && game.HitsAtSpeed >= 0 && game.HitsAtSpeed <= game.FallSpeed,
            "speed counters in range");
      if (game.GameState == GameState::GameOver) {
        Check(drawn.game_overs == 1 && drawn.score == hits, "game over shows the score");
        // At speed 1 a letter drawn at 480 would move to 481 and ends the game, while one drawn at
        // 479 falls on.
        Check(drawn.letter_y + game.FallSpeed > 480 && drawn.letter_y <= 480, "game over once the letter passes 480");
      } else {
        Check(drawn.game_overs == 0, "no game-over text during play");
        Check(game.LetterY <= 480 && game.LetterY >= -50, "a falling letter stays within -50..480");
        // The speed is at least 1, so a letter that was not hit has left -50 by the end of the
        // step. Only a hit puts it there without moving it on.
        Check(hit == (game.LetterY == -50 && !started_now), "a hit starts a new letter at the top");
      }
    }
  }
  return 0;
}
