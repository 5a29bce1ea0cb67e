// Areas of a surface that may have changed, as a short list of rectangles. Past its capacity
// the list stands for the whole surface, which is always safe.
#pragma once

struct Area {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// `area` cut to the `width` by `height` surface with its origin at the top left; empty (w or h
// 0) when nothing of it lies inside.
inline Area ClipArea(const Area& area, int width, int height) {
  const int left = area.x < 0 ? 0 : area.x;
  const int top = area.y < 0 ? 0 : area.y;
  const int right = area.x + area.w > width ? width : area.x + area.w;
  const int bottom = area.y + area.h > height ? height : area.y + area.h;
  if (right <= left || bottom <= top) return Area{left, top, 0, 0};
  return Area{left, top, right - left, bottom - top};
}

class AreaList {
 public:
  static constexpr int kCapacity = 16;

  void Add(const Area& area) {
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
  const Area* begin() const { return areas_; }
  const Area* end() const { return areas_ + count_; }

 private:
  Area areas_[kCapacity];
  int count_ = 0;
  bool whole_ = false;
};
