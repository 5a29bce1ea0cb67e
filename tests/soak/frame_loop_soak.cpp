// Runs the real frame loop game after game for at least a given number of frames (10^8 by
// default) with a scripted player: keys held for hours of frames, releases, re-presses, bursts
// of many keys, close at random moments. Every pass is checked against the game's rules from
// the outside; the first fault ends the run with status 1. Prints frames and frames/s.
//
// Usage: porukami_soak [frames] [seed]
#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "game.h"
#include "screen_texts.h"
#include "standin_platform.h"

namespace {

constexpr std::int32_t kCountCap = std::numeric_limits<std::int32_t>::max();
// Held for the whole run, so its counter sits at the cap for almost all of it.
constexpr int kAlwaysHeldCode = 0x2A;

struct Rng {
  std::uint64_t state;
  std::uint64_t Next() {  // splitmix64
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0..n-1
  std::uint64_t Below(std::uint64_t n) { return Next() % n; }
  bool OneIn(std::uint64_t n) { return Below(n) == 0; }
};

enum class Shown { kNothingYet, kTitle, kFalling, kGameOver };

// What one presented frame showed, read off the texts drawn into it.
struct FrameView {
  int texts = 0;
  int title_lines = 0;  // title lines drawn so far, each in its place and order
  bool title = false;   // all three title lines, in order, at their places
  bool letter = false;
  char letter_char = 0;
  int letter_x = 0;
  int letter_y = 0;
  bool game_over = false;
  int score = 0;
  bool stray_text = false;  // a text, place or colour the game never draws
};

// What the frame being drawn shows so far.
FrameView drawn;

struct Soak {
  std::uint64_t target_frames = 0;
  std::uint64_t frames = 0;  // passes that took a key snapshot, all games together
  std::int64_t games = 0;
  std::int64_t total_hits = 0;
  int top_speed = 1;
  Rng rng{1};

  std::array<std::uint8_t, 256> down{};
  std::array<std::uint8_t, 256> last{};
  std::array<std::int32_t, 256> counts_last{};  // KeyPressCount when the last snapshot was handed over
  int typed_now = kNoLetter;                    // first letter in A..Z newly down in this snapshot

  // The game in progress, as the presented frames show it.
  Shown shown = Shown::kNothingYet;
  bool window_closed = false;
  bool new_letter_due = false;  // a hit last frame: the next frame shows a new letter at the top
  char letter = 0;
  int letter_x = 0;
  int letter_y = 0;
  std::int64_t hits = 0;
  int speed = 1;  // speed s is reached after (s - 1)(s + 2) / 2 hits
  int snapshots_after_game_over = 0;

  // This game's script.
  std::uint64_t title_frames_left = 0;
  std::uint64_t enter_hold_frames = 0;
  std::uint64_t close_after_calls = 0;  // 0: the window stays open
  std::uint64_t calls_this_game = 0;
  int miss_one_in = 0;        // each letter is left to fall with this odds (0: never on purpose)
  int noise_one_in = 0;       // a random key changes in a frame with this odds
  int held_letter_code = -1;  // a letter key held from the title on, counted as held for ages
  int target_y = 0;           // the player types the letter once it is this low
  bool letter_left_to_fall = false;
  bool hit_as_it_passes = false;  // the letter left to fall is typed in its last frame
  bool burst_down = false;
};

Soak soak;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "soak: FAULT in game %lld at frame %llu: %s\n", static_cast<long long>(soak.games),
               static_cast<unsigned long long>(soak.frames), what.c_str());
  std::exit(1);
}

int LetterCode(char letter) { return kLetterKeyCodes[letter - 'A']; }

void PlanGame() {
  Rng& rng = soak.rng;
  switch (rng.Below(4)) {
    case 0:
      soak.title_frames_left = 0;
      break;
    case 1:
      soak.title_frames_left = 1 + rng.Below(200);
      break;
    case 2:
      soak.title_frames_left = 1 + rng.Below(20'000);
      break;
    default:
      soak.title_frames_left = 1 + rng.Below(2'000'000);
      break;  // up to 9 hours at 60 Hz
  }
  soak.enter_hold_frames = rng.OneIn(3) ? std::numeric_limits<std::uint64_t>::max() : 1 + rng.Below(30);
  soak.close_after_calls = rng.OneIn(8) ? 1 + rng.Below(2 * (soak.title_frames_left + 20'000)) : 0;
  static constexpr int kMissOdds[] = {0, 5'000, 300, 20, 3};
  soak.miss_one_in = kMissOdds[rng.Below(5)];
  static constexpr int kNoiseOdds[] = {0, 2, 10, 100, 10'000};
  soak.noise_one_in = kNoiseOdds[rng.Below(5)];
  soak.held_letter_code = rng.OneIn(2) ? kLetterKeyCodes[rng.Below(kLetterCount)] : -1;
  soak.calls_this_game = 0;
}

void StartGame() {
  ++soak.games;
  soak.shown = Shown::kNothingYet;
  soak.window_closed = false;
  soak.new_letter_due = false;
  soak.hits = 0;
  soak.speed = 1;
  soak.snapshots_after_game_over = 0;
  PlanGame();
}

// The counters must follow the snapshot handed over last: 0 while up, one more per frame while
// down, and stay at the cap once there.
std::int32_t ExpectedCount(int code) {
  const std::int32_t before = soak.counts_last[code];
  const std::int32_t held = soak.down[code] != 0;
  return -held & (before + (before != kCountCap));
}

void CheckCounters() {
  // Branch-free over all keys: this check runs every frame.
  std::int32_t differences = 0;
  for (int code = 0; code < 256; ++code) differences |= KeyPressCount[code] ^ ExpectedCount(code);
  const bool all_right = differences == 0;
  for (int code = 0; code < 256 && !all_right; ++code) {
    if (KeyPressCount[code] != ExpectedCount(code)) {
      Fail("KeyPressCount[" + std::to_string(code) + "] is " + std::to_string(KeyPressCount[code]) + ", expected " +
           std::to_string(ExpectedCount(code)));
    }
  }
  if (TypedLetter != kNoLetter && (TypedLetter < 0 || TypedLetter >= kLetterCount)) {
    Fail("TypedLetter is " + std::to_string(TypedLetter));
  }
}

void Press(int code) { soak.down[code] = 1; }
void Release(int code) { soak.down[code] = 0; }

void AddNoise(bool enter_allowed) {
  Rng& rng = soak.rng;
  if (soak.noise_one_in == 0 || !rng.OneIn(soak.noise_one_in)) return;
  if (rng.OneIn(50)) {
    // Many keys at once, then all of them up again.
    soak.burst_down = !soak.burst_down;
    for (int code = 0; code < 256; ++code) {
      if (code == kAlwaysHeldCode || code == soak.held_letter_code) continue;
      soak.down[code] = soak.burst_down && rng.OneIn(6) ? 1 : 0;
    }
  } else {
    const int code = static_cast<int>(rng.Below(256));
    if (code != kAlwaysHeldCode) soak.down[code] ^= 1;
  }
  if (!enter_allowed) Release(kEnterKeyCode);
}

// The player's move for this frame, from what the last frame showed.
void PlayFrame() {
  Rng& rng = soak.rng;
  if (soak.shown == Shown::kTitle) {
    if (soak.title_frames_left > 0) {
      --soak.title_frames_left;
      AddNoise(false);
    } else {
      Press(kEnterKeyCode);
    }
    return;
  }
  if (soak.shown != Shown::kFalling) return;

  if (soak.enter_hold_frames > 0 && --soak.enter_hold_frames == 0) Release(kEnterKeyCode);
  for (const int code : kLetterKeyCodes) {
    if (soak.down[code] && code != soak.held_letter_code && rng.OneIn(4)) Release(code);
  }
  AddNoise(true);
  if (soak.new_letter_due) {
    // Let go of the letter just typed; the new one is not known yet, so now and then guess it.
    for (const int code : kLetterKeyCodes) {
      if (code != soak.held_letter_code && !rng.OneIn(50)) Release(code);
    }
    if (rng.OneIn(8)) Press(kLetterKeyCodes[rng.Below(kLetterCount)]);
    return;
  }
  const int code = LetterCode(soak.letter);
  // A hit in the frame the letter passes the bottom still scores, but ends the game.
  const bool ending_frame = soak.letter_y + 2 * soak.speed > 480;
  const bool last_chance = soak.letter_y + 3 * soak.speed > 480;
  if (soak.letter_left_to_fall) {
    if (soak.hit_as_it_passes && ending_frame) Press(code);
    return;
  }
  if (soak.letter_y < soak.target_y && !last_chance) {
    // Still held from an earlier letter: up now, so that it can go down when its time comes.
    if (code != soak.held_letter_code) Release(code);
  } else {
    if (soak.down[code]) {
      Release(code);  // pressed again next frame
      if (code == soak.held_letter_code) soak.held_letter_code = -1;
    } else {
      Press(code);
    }
  }
}

void StartLetter() {
  soak.target_y = -50 + static_cast<int>(soak.rng.Below(531));
  soak.letter_left_to_fall = soak.miss_one_in != 0 && soak.rng.OneIn(soak.miss_one_in);
  soak.hit_as_it_passes = soak.rng.OneIn(2);
}

bool CloseWindowNow() {
  ++soak.calls_this_game;
  const bool closing = (soak.close_after_calls != 0 && soak.calls_this_game >= soak.close_after_calls) ||
                       soak.frames >= soak.target_frames;
  if (closing) soak.window_closed = true;
  return closing;
}

void FillKeySnapshot(std::uint8_t keys[256]) {
  if (soak.window_closed) Fail("a key snapshot after the window closed");
  if (soak.shown == Shown::kGameOver && ++soak.snapshots_after_game_over > 1) Fail("the loop ran on after game over");
  CheckCounters();

  soak.last = soak.down;
  PlayFrame();
  if (soak.frames == 0) {
    // A key held since long before: start its count near the cap, which it reaches in a
    // thousand frames, instead of holding it for 2^31 real frames.
    Press(kAlwaysHeldCode);
    KeyPressCount[kAlwaysHeldCode] = kCountCap - 1000;
    soak.last[kAlwaysHeldCode] = 1;
  }
  if (soak.shown == Shown::kTitle && soak.held_letter_code >= 0 && !soak.down[soak.held_letter_code]) {
    Press(soak.held_letter_code);
  } else if (soak.held_letter_code >= 0 && soak.last[soak.held_letter_code] && soak.rng.OneIn(100'000)) {
    // As if held for 2^31 frames already: the next frames saturate it.
    KeyPressCount[soak.held_letter_code] = kCountCap - static_cast<std::int32_t>(soak.rng.Below(50));
  }
  if (soak.shown == Shown::kFalling && soak.down[kEnterKeyCode] && soak.last[kEnterKeyCode] && soak.rng.OneIn(1000)) {
    KeyPressCount[kEnterKeyCode] = kCountCap - static_cast<std::int32_t>(soak.rng.Below(50));
  }
  std::copy(std::begin(KeyPressCount), std::end(KeyPressCount), soak.counts_last.begin());

  soak.typed_now = kNoLetter;
  for (int letter = 0; letter < kLetterCount && soak.typed_now == kNoLetter; ++letter) {
    const int code = kLetterKeyCodes[letter];
    if (soak.down[code] && !soak.last[code]) soak.typed_now = letter;
  }
  std::copy(soak.down.begin(), soak.down.end(), keys);
  ++soak.frames;
}

constexpr const char* kLetterFormat = "%c";
constexpr const char* kGameOverFormat = "GAME OVER   score:%d";

bool IsTitleLine(int line, int x, int y, ColorValue color, const char* format) {
  const DrawnText& expected = kTitleTexts[line];
  return x == expected.x && y == expected.y && color == expected.color && expected.text == format;
}

// Reads the text off its format and arguments; formatting every text would cost more than the
// whole game step.
void ReadText(int x, int y, ColorValue color, const char* format, va_list arguments) {
  const int index = drawn.texts++;
  if (index == drawn.title_lines && index < 3 && IsTitleLine(index, x, y, color, format)) {
    drawn.title = ++drawn.title_lines == 3;
    return;
  }
  if (std::strcmp(format, kLetterFormat) == 0 && color == kGreen && !drawn.letter && !drawn.game_over) {
    drawn.letter = true;
    drawn.letter_char = static_cast<char>(va_arg(arguments, int));
    drawn.letter_x = x;
    drawn.letter_y = y;
    return;
  }
  if (std::strcmp(format, kGameOverFormat) == 0 && x == 150 && y == 200 && color == kWhite && drawn.letter) {
    drawn.game_over = true;
    drawn.score = va_arg(arguments, int);
    return;
  }
  drawn.stray_text = true;
}

void CheckPresentedFrame(const FrameView& frame) {
  if (frame.stray_text) Fail("a text the game never draws, or out of place");
  switch (soak.shown) {
    case Shown::kNothingYet:
      if (frame.texts != 0) Fail("the first presentation is not empty");
      soak.shown = Shown::kTitle;
      return;
    case Shown::kGameOver:
      Fail("a frame presented after the game-over frame");
    case Shown::kTitle: {
      if (!frame.title) Fail("a title frame without the title");
      const bool enter = soak.down[kEnterKeyCode] != 0;
      if (enter != frame.letter) Fail(enter ? "Enter down but play did not start" : "play started without Enter");
      if (!frame.letter) {
        if (frame.texts != 3) Fail("a title frame with extra texts");
        return;
      }
      if (frame.texts != 4 || frame.letter_y != -50) Fail("the first letter is not drawn at the top with the title");
      soak.new_letter_due = true;  // the typed letter of this frame does not count
      break;
    }
    case Shown::kFalling:
      if (frame.title) Fail("the title during play");
      if (!frame.letter) Fail("a play frame without its letter");
      break;
  }

  if (frame.letter_char < 'A' || frame.letter_char > 'Z') Fail("a falling letter outside A..Z");
  if (frame.letter_x < 0 || frame.letter_x > 599) Fail("LetterX " + std::to_string(frame.letter_x));
  const int speed = soak.speed;
  if (soak.new_letter_due) {
    if (frame.letter_y != -50) Fail("a new letter not at the top");
    soak.letter = frame.letter_char;
    soak.letter_x = frame.letter_x;
    StartLetter();
  } else if (frame.letter_char != soak.letter || frame.letter_x != soak.letter_x ||
             frame.letter_y != soak.letter_y + speed) {
    Fail("the letter did not fall on by " + std::to_string(speed) + " from y " + std::to_string(soak.letter_y));
  }
  soak.letter_y = frame.letter_y;

  const bool hit = soak.shown == Shown::kFalling && soak.typed_now == frame.letter_char - 'A';
  if (hit) {
    ++soak.hits;
    ++soak.total_hits;
    if (soak.hits == static_cast<std::int64_t>(soak.speed) * (soak.speed + 3) / 2) ++soak.speed;
    if (soak.speed > soak.top_speed) soak.top_speed = soak.speed;
  }
  const bool passes_bottom = frame.letter_y + speed > 480;
  if (frame.game_over != passes_bottom)
    Fail(passes_bottom ? "the letter passed the bottom without game over" : "game over too early");
  if (frame.texts != (soak.shown == Shown::kTitle ? 4 : 1) + (frame.game_over ? 1 : 0))
    Fail("extra texts in a play frame");
  if (frame.game_over) {
    if (frame.score != soak.hits) {
      Fail("score " + std::to_string(frame.score) + " after " + std::to_string(soak.hits) + " hits");
    }
    soak.shown = Shown::kGameOver;
    return;
  }
  soak.shown = Shown::kFalling;
  soak.new_letter_due = hit;
}

void NewView() { drawn = FrameView{}; }

void CheckPresented() {
  CheckPresentedFrame(drawn);
  NewView();
}

std::int64_t SeedForNextGame() { return soak.games; }

}  // namespace

int main(int argc, char** argv) {
  soak.target_frames = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100'000'000;
  soak.rng.state = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;

  StandinHooks hooks;
  hooks.closes_at_present = CloseWindowNow;
  hooks.closes_at_messages = CloseWindowNow;
  hooks.read_keys = FillKeySnapshot;
  hooks.started = NewView;
  hooks.cleared = NewView;
  hooks.drawn = ReadText;
  hooks.presented = CheckPresented;
  hooks.time = SeedForNextGame;
  UseStandinHooks(&hooks);
  const auto start = std::chrono::steady_clock::now();
  while (soak.frames < soak.target_frames) {
    StartGame();
    if (GameMain() != 0) Fail("GameMain did not return 0");
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("soak: %llu frames, %lld games, %lld hits, top speed %d, in %.1f s: %.2f million frames/s\n",
              static_cast<unsigned long long>(soak.frames), static_cast<long long>(soak.games),
              static_cast<long long>(soak.total_hits), soak.top_speed, seconds,
              static_cast<double>(soak.frames) / seconds / 1e6);
  return 0;
}
