// Whether DwmFlush paces the frames. It waits for the compositor's next pass; where it comes
// back at once time after time (Wine, or no compositor behind it) it paces nothing, and the
// layer's own timer takes over for good.
#pragma once

#include <cstdint>

class FlushWatch {
 public:
  // Shorter than any refresh period: DwmFlush came back without waiting.
  static constexpr std::int64_t kQuickNs = 1'000'000;
  static constexpr int kQuickInARow = 5;

  // Records one DwmFlush call; true when it waited, so the frame is paced.
  bool Record(bool succeeded, std::int64_t took_ns) {
    if (succeeded && took_ns >= kQuickNs) {
      quick_in_a_row_ = 0;
      return true;
    }
    ++quick_in_a_row_;
    return false;
  }

  // DwmFlush has not waited often enough in a row to be relied on any more.
  bool GaveUp() const { return quick_in_a_row_ >= kQuickInARow; }

 private:
  int quick_in_a_row_ = 0;
};
