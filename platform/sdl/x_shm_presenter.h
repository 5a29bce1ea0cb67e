// Puts the picture on SDL's X11 window from an image of the layer's own, without waiting for the
// X server: SDL's window surface syncs after every put, which wakes the process a second time
// each frame for the reply. The puts go on the layer's own connection, one system call a frame.
// Small areas, as in play, travel in the request; large ones the X server reads from shared
// memory, and its completion says the image may be written again. Needs MIT-SHM on a local
// display; elsewhere (a remote display) SDL's window surface serves instead.
#pragma once

#include <SDL.h>

#include <string>

#include "area_list.h"

class XConnection;

class XShmPresenter {
 public:
  XShmPresenter() = default;
  XShmPresenter(const XShmPresenter&) = delete;
  XShmPresenter& operator=(const XShmPresenter&) = delete;
  ~XShmPresenter() { Close(); }

  // Makes a `width` by `height` image in the window's pixel format, put on the window through
  // `connection`, which is open; false, with `why_not` set, when the display cannot share memory
  // with this process.
  bool Open(SDL_Window* window, int width, int height, XConnection& connection, std::string& why_not);
  void Close();
  bool is_open() const { return surface_ != nullptr; }

  // The image: what the window shows once the puts so far have reached it.
  SDL_Surface* surface() const { return surface_; }

  // Makes sure the X server has read the last put from shared memory before the image is
  // written again. It has as a rule, a frame later; true when it had not and this waited for it.
  bool WaitUntilWritable();
  // `area` of the image was written, so may be other than black.
  void Written(const Area& area);

  // Puts `areas` of the image on the window and sends them without waiting.
  void Put(const Area* areas, int count);
  // Makes the whole window show the image: black, with every area of it ever written on top.
  void PutWhole();

 private:
  void PutArea(const Area& area);

  struct XState;
  XState* x_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  // Areas of the image that may be other than black; the rest is still untouched zero pages,
  // which a fill of the window shows without the X server reading them.
  AreaList written_;
};
