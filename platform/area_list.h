// Areas of a surface that may have changed, as a short list of rectangles. Past its capacity
// the list stands for the whole surface, which is always safe.
#pragma once

#include <SDL.h>

class AreaList {
 public:
  static constexpr int kCapacity = 16;

  void Add(const SDL_Rect& area) {
    if (whole_ || area.w <= 0 || area.h <= 0) return;
    if (count_ == kCapacity) {
      whole_ = true;
      return;
    }
    areas_[count_++] = area;
  }
  void AddAll(const AreaList& other) {
    if (other.whole_) whole_ = true;
    for (int i = 0; i < other.count_; ++i) Add(other.areas_[i]);
  }
  void MarkWhole() { whole_ = true; }
  void Clear() {
    whole_ = false;
    count_ = 0;
  }

  bool whole() const { return whole_; }
  int count() const { return count_; }
  const SDL_Rect* begin() const { return areas_; }
  const SDL_Rect* end() const { return areas_ + count_; }

 private:
  SDL_Rect areas_[kCapacity];
  int count_ = 0;
  bool whole_ = false;
};
