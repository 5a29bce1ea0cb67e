// What the game's screens draw, as the stand-in platform records it.
#pragma once

#include <string>
#include <vector>

#include "standin_platform.h"

constexpr ColorValue kWhite = StandinColor(255, 255, 255);
constexpr ColorValue kGreen = StandinColor(0, 255, 0);

// The title's three lines; the first and last in code page 932 ("ポルカミ", "Enterキーでスタート").
inline const std::vector<DrawnText> kTitleTexts = {
    {150, 160, kWhite, "\x83\x7C\x83\x8B\x83\x4A\x83\x7E"},
    {150, 200, kWhite, "porukami"},
    {150, 300, kWhite, "Enter\x83\x4C\x81\x5B\x82\xC5\x83\x58\x83\x5E\x81\x5B\x83\x67"},
};

inline DrawnText FallingLetter(char letter, int x, int y) { return {x, y, kGreen, std::string(1, letter)}; }

inline DrawnText GameOverText(int score) { return {150, 200, kWhite, "GAME OVER   score:" + std::to_string(score)}; }
