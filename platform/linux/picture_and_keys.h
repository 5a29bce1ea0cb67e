// How the window is shown its picture and how its keys are read: on the layer's own X connection
// where that serves, else SDL's window surface and SDL's keys. Picked once at start-up, and again
// when the own connection fails.
#pragma once

#include <SDL.h>

#include "key_source.h"
#include "presenter.h"
#include "sdl_key_source.h"
#include "sdl_surface_presenter.h"
#include "x_connection.h"
#include "x_key_source.h"
#include "x_presenter.h"

class PictureAndKeys {
 public:
  // Picks the presenter of the `width` by `height` picture of `window`, saying in Log.txt why
  // it is not the own connection's.
  void OpenPresenter(SDL_Window* window, int width, int height);
  // Picks the key source, once the window is shown, and says which in Log.txt.
  void OpenKeys();
  // Lets go of the own connection and all on it; SDL's ways remain.
  void Close();
  // When the own connection broke, or the server refused a request on it (another client freed
  // its GC, say), so that what the window shows is in doubt: says so in Log.txt and goes over to
  // SDL's ways. True when it did.
  bool LeaveFailedConnection();

  Presenter& presenter() const { return *presenter_; }
  bool presents_on_own_connection() const { return presenter_ == &x_presenter_; }
  KeySource& keys() const { return *keys_; }
  // The own connection, open or not.
  XConnection& connection() { return connection_; }

  // What the run's presentations and the own connection cost, for Log.txt at its end.
  void LogRunStatistics() const;

 private:
  XConnection connection_;
  XPresenter x_presenter_;
  SdlSurfacePresenter sdl_presenter_;
  Presenter* presenter_ = &sdl_presenter_;
  // The own connection's presenter served in this run.
  bool x_presented_ = false;
  XKeySource x_keys_;
  SdlKeySource sdl_keys_;
  KeySource* keys_ = &sdl_keys_;
};
