// The texts of one frame, in the order drawn: what the back surface is to show. A frame whose
// list equals the last one presented shows the same picture, so nothing is drawn or sent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backend.h"

struct TextDraw {
  int x = 0;
  int y = 0;
  ColorValue color = 0;
  int font_size = 0;
  std::uint32_t text_at = 0;
  std::uint32_t length = 0;
  // Where it stands on the back surface, clipped to it, once drawn.
  Box box;
};

class DrawList {
 public:
  static constexpr int kCapacity = 64;
  static constexpr std::size_t kTextBytes = 16384;

  void Clear() {
    count_ = 0;
    text_used_ = 0;
  }
  // False, adding nothing, when the list is full.
  bool Add(int x, int y, ColorValue color, int font_size, const char* text, std::size_t length);
  // Copies only the part of `other` in use.
  void CopyFrom(const DrawList& other);
  // Same texts, colours, sizes and places, in the same order.
  bool SameAs(const DrawList& other) const;

  int count() const { return count_; }
  TextDraw& operator[](int index) { return draws_[index]; }
  const TextDraw& operator[](int index) const { return draws_[index]; }
  const char* TextOf(const TextDraw& draw) const { return text_ + draw.text_at; }

 private:
  TextDraw draws_[kCapacity];
  int count_ = 0;
  char text_[kTextBytes];
  std::size_t text_used_ = 0;
};

// Boxes to show, each overlapping none of the others: one that meets a box already listed is
// merged with it into the box around both.
class BoxUnion {
 public:
  static constexpr int kCapacity = 2 * DrawList::kCapacity;

  // Empty boxes are left out.
  void Add(Box box);
  void Clear() { count_ = 0; }
  int count() const { return count_; }
  const Box* boxes() const { return boxes_; }

 private:
  Box boxes_[kCapacity];
  int count_ = 0;
};

// `box` cut to the drawing area; w and h 0 when nothing of it lies inside.
Box ClipToArea(const Box& box);
