// Notices a frame that clears the back surface and draws the same texts at the same places as
// the frame before it, so that its clear and draws can be left undone: the back surface still
// holds that picture. Work is only put off, never dropped: at the first difference the caller
// does the put-off clear and draws, and carries on as usual.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>

// One text drawn: `text_id` names the kept rendering (text, colour, format and size), never 0.
struct TextDraw {
  std::uint64_t text_id = 0;
  int x = 0;
  int y = 0;
  SDL_Surface* surface = nullptr;
};

class FrameRepeat {
 public:
  // More draws than this in one frame, and the frame is not matched against.
  static constexpr int kCapacity = 16;

  // The back surface is to be cleared. True: the clear is put off, as the back surface holds the
  // last frame and that frame began with a clear; false: clear it now.
  bool PutOffClear() {
    count_ = 0;
    frame_recorded_ = true;
    if (last_valid_) putting_off_ = true;
    return putting_off_;
  }

  // True: `draw` is the last frame's draw at this point, and is put off too.
  bool PutOff(const TextDraw& draw) {
    if (!putting_off_ || count_ == last_count_) return false;
    const TextDraw& last = last_[count_];
    if (last.text_id != draw.text_id || last.x != draw.x || last.y != draw.y) return false;
    frame_[count_++] = draw;
    return true;
  }

  bool putting_off() const { return putting_off_; }

  // Ends putting off; returns the put-off draws, to be done after the put-off clear.
  std::span<const TextDraw> StopPuttingOff() {
    putting_off_ = false;
    last_valid_ = false;
    return {frame_, static_cast<std::size_t>(count_)};
  }

  // A text drawn now onto the back surface; `text_id` 0 for a rendering that is not kept.
  void Drawn(const TextDraw& draw) {
    last_valid_ = false;
    if (frame_recorded_ && draw.text_id != 0 && count_ < kCapacity) {
      frame_[count_++] = draw;
    } else {
      frame_recorded_ = false;
    }
  }

  // Drawing this record cannot repeat (straight into the window, or a failed draw).
  void Forget() {
    last_valid_ = false;
    frame_recorded_ = false;
  }

  // True: the frame drew less than the last one, so what was put off must be done before it is
  // presented.
  bool FallsShort() const { return putting_off_ && count_ < last_count_; }

  // The frame is presented (after any catching up): what it drew becomes the frame to match.
  void Presented() {
    putting_off_ = false;
    last_valid_ = frame_recorded_;
    if (frame_recorded_) {
      for (int i = 0; i < count_; ++i) last_[i] = frame_[i];
      last_count_ = count_;
    }
    frame_recorded_ = false;
    count_ = 0;
  }

 private:
  TextDraw last_[kCapacity];
  int last_count_ = 0;
  // The back surface holds black and the last frame's draws, in order.
  bool last_valid_ = false;
  TextDraw frame_[kCapacity];
  int count_ = 0;
  // Every draw since this frame's clear is in frame_.
  bool frame_recorded_ = false;
  bool putting_off_ = false;
};
