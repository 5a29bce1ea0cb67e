// A colour component the game passes, as the 0..255 the surfaces hold.
#pragma once

#include <cstdint>

constexpr std::uint8_t ClampColorComponent(int value) {
  return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}
