// The keys as SDL's events leave them in its keyboard state.
#pragma once

#include <SDL.h>

#include "key_source.h"

class SdlKeySource final : public KeySource {
 public:
  void UpdateKeyMap() override;
  // SDL lets go of every held key itself when the focus goes, and reads them again when it comes.
  void ReleaseAll() override {}
  void ReadHeld() override {}
  // Every change comes as one of SDL's key or window events.
  bool TakeChanged() override { return false; }
  void MarkHeld(std::uint8_t keys[256]) override;

 private:
  std::uint8_t set1_codes_[SDL_NUM_SCANCODES] = {};
};
