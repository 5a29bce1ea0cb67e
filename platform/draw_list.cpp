/*
 * Keeps the texts of a frame in fixed arrays, so that two frames can be compared without drawing
 * them, and gathers boxes into a union whose members never overlap. Text bytes are packed end to
 * end in the order of the draws, and both copying and comparing rely on that.
 */
#include "draw_list.h"

#include <algorithm>
#include <cstring>

bool DrawList::Add(int x, int y, ColorValue color, int font_size, const char* text, std::size_t length) {
  // The subtraction cannot wrap, as text_used_ never exceeds kTextBytes: with 16380 bytes used, 4
  // more fit and 5 are refused.
  if (count_ == kCapacity || length > kTextBytes - text_used_) return false;
  std::memcpy(text_ + text_used_, text, length);
  draws_[count_++] = TextDraw{
      x, y, color, font_size, static_cast<std::uint32_t>(text_used_), static_cast<std::uint32_t>(length), Box{}};
  text_used_ += length;
  return true;
}

void DrawList::CopyFrom(const DrawList& other) {
  count_ = other.count_;
  text_used_ = other.text_used_;
  std::copy(other.draws_, other.draws_ + count_, draws_);
  std::memcpy(text_, other.text_, text_used_);
}

bool DrawList::SameAs(const DrawList& other) const {
  if (count_ != other.count_ || text_used_ != other.text_used_) return false;
  for (int i = 0; i < count_; ++i) {
    const TextDraw& a = draws_[i];
    const TextDraw& b = other.draws_[i];
    // text_at needs no comparing, since equal lengths in the same order give equal offsets; box is
    // a result of drawing, not part of what was asked for.
    if (a.x != b.x || a.y != b.y || a.color != b.color || a.font_size != b.font_size || a.length != b.length) {
      return false;
    }
  }
  return std::memcmp(text_, other.text_, text_used_) == 0;
}

namespace {

bool Meet(const Box& a, const Box& b) {
  // Boxes that only share an edge do not meet, such as x 0 to 10 and x 10 to 20.
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

Box Around(const Box& a, const Box& b) {
  const int left = std::min(a.x, b.x);
  const int top = std::min(a.y, b.y);
  return Box{left, top, std::max(a.x + a.w, b.x + b.w) - left, std::max(a.y + a.h, b.y + b.h) - top};
}

}  // namespace

void BoxUnion::Add(Box box) {
  if (box.w <= 0 || box.h <= 0) return;
  // A merged box may now meet others listed before: take them in too, until it meets none.
  for (int i = 0; i < count_;) {
    if (Meet(box, boxes_[i])) {
      box = Around(box, boxes_[i]);
      boxes_[i] = boxes_[--count_];
      // The grown box may reach boxes already passed, so the scan restarts; each merge shortens
      // the list, so it ends.
      i = 0;
    } else {
      ++i;
    }
  }
  if (count_ == kCapacity) {
    // Cannot happen for boxes of one list and the last; the whole area is always right.
    boxes_[0] = Box{0, 0, kAreaWidth, kAreaHeight};
    count_ = 1;
    return;
  }
  boxes_[count_++] = box;
}

Box ClipToArea(const Box& box) {
  const int left = std::max(box.x, 0);
  const int top = std::max(box.y, 0);
  const int right = std::min(box.x + box.w, kAreaWidth);
  const int bottom = std::min(box.y + box.h, kAreaHeight);
  if (right <= left || bottom <= top) return Box{left, top, 0, 0};
  return Box{left, top, right - left, bottom - top};
}
