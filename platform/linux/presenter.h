// A way of showing the window the picture: the layer picks one at start-up, and again when the
// one it used can no longer show anything.
#pragma once

#include <SDL.h>

#include "area_list.h"

class Presenter {
 public:
  // The surface the window shows once presented, writable now; drawing straight into the window
  // goes there. Null when there is none.
  virtual SDL_Surface* Surface() = 0;
  // Brings the window up to `back`, of which only the `changed` areas differ from what it shows,
  // unless the whole window is to be shown again (`whole`). False when nothing could be shown.
  virtual bool Show(SDL_Surface* back, const AreaList& changed, bool whole) = 0;
  // After drawing straight into Surface(): shows `area` of it, or all of it for null.
  virtual void ShowDrawn(const Area* area) = 0;
  // Returns once the X server has drawn every picture sent so far.
  virtual void WaitUntilDrawn() = 0;

 protected:
  ~Presenter() = default;
};
