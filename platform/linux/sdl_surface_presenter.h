// The picture put on the window by SDL's window surface: where the window is not an X11 one, the
// X server cannot share memory with this process, or the layer's own connection broke.
#pragma once

#include "presenter.h"

class XConnection;

class SdlSurfacePresenter final : public Presenter {
 public:
  // Shows `window`'s pictures; `connection` is the layer's own, open or not.
  void Open(SDL_Window* window, XConnection& connection);

  SDL_Surface* Surface() override;
  bool Show(SDL_Surface* back, const AreaList& changed, bool whole) override;
  void ShowDrawn(const Area* area) override;
  // SDL syncs after its puts.
  void WaitUntilDrawn() override {}

 private:
  // SDL syncs after its puts, which may read events that no look at the socket would then see.
  void QueueSdlEvents();

  SDL_Window* window_ = nullptr;
  XConnection* connection_ = nullptr;
  // The window surface last shown: a new one (the window changed size) is shown whole.
  SDL_Surface* last_surface_ = nullptr;
};
