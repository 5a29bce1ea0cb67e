// What paces the frames: the display's vertical blank through X Present where the layer's own
// connection's server offers it, else the own timer at the refresh rate. Either way the frame's
// one look at the X connections is made here (after a blank, at the own connection, with the
// frame's puts), and every change of pacing goes to Log.txt.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vblank_pacer.h"
#include "x_connection.h"
#include "x_present_blank.h"

class FrameWait {
 public:
  // Paces at `period_ns` a frame, with the blank asked for on `connection` (null: none) where its
  // server has Present, and reads that connection each frame. Logs the pacing.
  void Start(XConnection* connection, std::int64_t period_ns);
  // The connection broke, or goes while the window stays: the timer from now on.
  void LoseConnection(const char* why);
  // The window and its connection go: no frame is shown after, and Log.txt is to name the pacing
  // the frames were shown by.
  void Close();
  // Waits until the frame is to be shown, reading the connections meanwhile, and returns when.
  // A frame `unchanged` from the one before puts nothing after the wait; one with a `picture`
  // shows something drawn.
  std::int64_t Wait(bool unchanged, bool picture);
  // Up to the first frame with a picture, frames are shown at once, unpaced.
  bool pacing_started() const { return at_once_left_ == 0; }
  // After the frame's puts: the frame's look at the own connection (keys, errors, the last put's
  // completion) where the wait left it to them. libxcb reads whatever has come each time it
  // writes, so a frame that sent the server anything has looked already. The wait of an
  // unchanged frame (the title's) looks itself.
  void FinishLook();
  // The pacing now, as Log.txt names it: "vertical blank (X Present), 16.666 ms per frame".
  void Describe(char* text, std::size_t size) const;

 private:
  // The frame's wait for the blank, to its deadline.
  VblankPacer::Outcome WaitForBlank(std::int64_t deadline_ns, bool with_own);
  // The blank is heard no more: the timer from now on, the own connection still read.
  void LoseBlank(const char* why);
  void LogChange() const;

  XConnection* connection_ = nullptr;
  // The wait for the blank left the look to the frame's puts, and how much had been written then.
  bool look_left_ = false;
  std::uint64_t written_at_wait_ = 0;
  int at_once_left_ = 2;
  XPresentBlank blank_;
  VblankPacer pacer_{16'666'667, false};
};
