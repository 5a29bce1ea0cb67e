// Why the game stands still, from what the window system tells. Each cause is on or off by
// itself; the game runs only while none is on, and Log.txt names one cause at a time, the first
// that is on in the order below.
#pragma once

#include "backend.h"

// The cause as Log.txt's "hold begins: ..." and "hold ends: ..." lines name it.
constexpr const char* HoldCauseText(HoldCause cause) {
  switch (cause) {
    case HoldCause::kMinimized:
      return "window minimized";
    case HoldCause::kSessionLocked:
      return "session locked";
    case HoldCause::kInactive:
      return "window inactive";
    case HoldCause::kWindowManagerGrab:
      return "window manager grab";
    case HoldCause::kMoveOrSize:
      return "move or size loop";
    case HoldCause::kMenuLoop:
      return "menu loop";
    case HoldCause::kNone:
      break;
  }
  return "none";
}

class WindowHold {
 public:
  void Set(HoldCause cause, bool on) { causes_ = on ? causes_ | Bit(cause) : causes_ & ~Bit(cause); }

  bool Holds(HoldCause cause) const { return (causes_ & Bit(cause)) != 0; }
  bool Held() const { return causes_ != 0; }

  // The cause the game holds for, kNone while it runs.
  HoldCause Current() const {
    for (int cause = 0; cause < static_cast<int>(HoldCause::kNone); ++cause) {
      if (Holds(static_cast<HoldCause>(cause))) return static_cast<HoldCause>(cause);
    }
    return HoldCause::kNone;
  }

  // Where the cause changed since the last call, tells `line(begins, cause)` of the end of the
  // hold told of last and of the begin of the one now.
  template <typename Line>
  void TellChange(Line line) {
    const HoldCause now = Current();
    if (now == told_) return;
    if (told_ != HoldCause::kNone) line(false, told_);
    if (now != HoldCause::kNone) line(true, now);
    told_ = now;
  }

 private:
  static constexpr unsigned Bit(HoldCause cause) { return 1u << static_cast<unsigned>(cause); }

  unsigned causes_ = 0;
  HoldCause told_ = HoldCause::kNone;
};
