// Puts the picture on SDL's X11 window from an image of the layer's own, on the layer's own
// connection and without waiting for the X server: SDL's window surface syncs after every put,
// which wakes the process a second time each frame for the reply. Small areas, as in play,
// travel in the request; large ones the X server reads from shared memory, and its completion
// says the image may be written again. Needs MIT-SHM on a local display; elsewhere (a remote
// display) SDL's window surface serves instead. The GC and the segment are the connection's, so
// they go with it.
#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <string>

#include "area_list.h"
#include "presenter.h"
#include "x_connection.h"

class XPresenter final : public Presenter, public XEventListener {
 public:
  XPresenter() = default;
  XPresenter(const XPresenter&) = delete;
  XPresenter& operator=(const XPresenter&) = delete;
  ~XPresenter() { Close(); }

  // Makes a `width` by `height` image in `window`'s pixel format, put on it through `connection`,
  // which is open; false, with `why_not` set, when the display cannot share memory with this
  // process.
  bool Open(SDL_Window* window, int width, int height, XConnection& connection, std::string& why_not);
  // Lets go of the image; the connection, closed with it, takes the GC and the segment along.
  void Close();
  bool is_open() const { return surface_ != nullptr; }
  xcb_gcontext_t gc() const { return gc_; }

  SDL_Surface* Surface() override;
  // The image keeps what the window shows, so only the areas that changed are copied, even when
  // the whole window must be shown again.
  bool Show(SDL_Surface* back, const AreaList& changed, bool whole) override;
  void ShowDrawn(const Area* area) override;
  void WaitUntilDrawn() override { connection_->Sync(); }
  // What the run's presentations cost, for Log.txt at its end.
  void LogRunStatistics() const;

  void Take(const xcb_generic_event_t& event) override;

 private:
  // Makes sure the X server has read the last put from shared memory before the image is
  // written again. It has as a rule, a frame later; true when it had not and this waited for it.
  bool WaitUntilWritable();
  // `area` of the image was written, so may be other than black.
  void Written(const Area& area);
  // Puts `areas` of the image on the window and sends them without waiting.
  void Put(const Area* areas, int count);
  // Makes the whole window show the image: black, with every area of it ever written on top.
  void PutWhole();
  void PutArea(const Area& area);

  XConnection* connection_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  std::uint8_t* pixels_ = nullptr;
  xcb_gcontext_t gc_ = 0;
  xcb_shm_seg_t segment_ = 0;
  std::uint8_t depth_ = 0;
  std::size_t row_pad_bytes_ = 0;
  // The shared-memory completion event's type on this server.
  std::uint8_t completion_type_ = 0;
  // The last put from shared memory, by libxcb's number for it, until its completion came.
  unsigned int shm_put_ = 0;
  bool shm_put_pending_ = false;
  int puts_waited_for_ = 0;
  // Areas up to this many bytes travel in the request itself, copied here: the X server then
  // sends nothing back, and the image may be written again at once.
  std::size_t largest_copied_bytes_ = 0;
  std::unique_ptr<std::uint8_t[]> copied_;
  // Areas of the image that may be other than black; the rest is still untouched zero pages,
  // which a fill of the window shows without the X server reading them.
  AreaList written_;
};
