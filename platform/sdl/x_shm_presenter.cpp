#include "x_shm_presenter.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib's interface for extensions: sending without XFlush's read afterwards.
#include <X11/Xlibint.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>

struct XShmPresenter::XState {
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  bool attached = false;
  int completion_type = 0;
};

namespace {

// The X server's answer to the attach comes as an asynchronous error.
bool attach_failed = false;
int NoteAttachError(Display*, XErrorEvent*) {
  attach_failed = true;
  return 0;
}

// Areas up to this many pixels travel in the request itself: the X server then sends nothing
// back, and the image may be written again at once. A play frame's areas are far smaller.
constexpr int kLargestCopiedArea = 128 * 128;

// Sends the requests made so far. XFlush would read the connection again afterwards, costing
// system calls for what the next frame's read finds anyway.
void SendRequests(Display* display) {
  LockDisplay(display);
  _XSend(display, nullptr, 0);
  UnlockDisplay(display);
}

bool ContainsArea(const Area& outer, const Area& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

}  // namespace

bool XShmPresenter::Open(SDL_Window* window, int width, int height, std::string& why_not) {
  Close();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    why_not = "the window is not an X11 one";
    return false;
  }
  Display* display = info.info.x11.display;
  if (!XShmQueryExtension(display)) {
    why_not = "the X server offers no MIT-SHM";
    return false;
  }
  const Uint32 format = SDL_GetWindowPixelFormat(window);
  int bits_per_pixel = 0;
  Uint32 red = 0;
  Uint32 green = 0;
  Uint32 blue = 0;
  Uint32 alpha = 0;
  XWindowAttributes attributes;
  if (format == SDL_PIXELFORMAT_UNKNOWN ||
      SDL_PixelFormatEnumToMasks(format, &bits_per_pixel, &red, &green, &blue, &alpha) != SDL_TRUE ||
      XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0) {
    why_not = "the window's pixel format is unknown";
    return false;
  }

  x_ = new XState;
  x_->display = display;
  x_->window = info.info.x11.window;
  x_->image = XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, nullptr,
                              &x_->segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (x_->image == nullptr || x_->image->bits_per_pixel != bits_per_pixel || x_->image->red_mask != red ||
      x_->image->green_mask != green || x_->image->blue_mask != blue) {
    why_not = "the X server's image format differs from the window's pixel format";
    Close();
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(x_->image->bytes_per_line) * static_cast<std::size_t>(height);
  x_->segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (x_->segment.shmid < 0) {
    why_not = "no shared memory segment";
    Close();
    return false;
  }
  void* mapped = shmat(x_->segment.shmid, nullptr, 0);
  if (reinterpret_cast<std::intptr_t>(mapped) == -1) {
    shmctl(x_->segment.shmid, IPC_RMID, nullptr);
    why_not = "the shared memory segment cannot be mapped";
    Close();
    return false;
  }
  x_->segment.shmaddr = static_cast<char*>(mapped);
  x_->image->data = x_->segment.shmaddr;
  x_->segment.readOnly = True;
  // A display reached over the network, or in another IPC namespace, refuses the segment.
  attach_failed = false;
  XErrorHandler previous = XSetErrorHandler(NoteAttachError);
  XShmAttach(display, &x_->segment);
  XSync(display, False);
  XSetErrorHandler(previous);
  // Gone with the last detach, also when the process dies.
  shmctl(x_->segment.shmid, IPC_RMID, nullptr);
  if (attach_failed) {
    why_not = "the X server cannot attach this process's shared memory";
    Close();
    return false;
  }
  x_->attached = true;
  x_->completion_type = XShmGetEventBase(display) + ShmCompletion;
  x_->gc = XCreateGC(display, x_->window, 0, nullptr);

  surface_ = SDL_CreateRGBSurfaceWithFormatFrom(x_->image->data, width, height, bits_per_pixel,
                                                x_->image->bytes_per_line, format);
  if (surface_ == nullptr) {
    why_not = std::string("no surface on the shared image: ") + SDL_GetError();
    Close();
    return false;
  }
  written_.Clear();
  const Uint32 black = SDL_MapRGB(surface_->format, 0, 0, 0);
  XSetForeground(display, x_->gc, black);
  if (black != 0) {
    SDL_FillRect(surface_, nullptr, black);
    written_.MarkWhole();
  }
  last_put_ = 0;
  return true;
}

void XShmPresenter::Close() {
  SDL_FreeSurface(surface_);
  surface_ = nullptr;
  if (x_ == nullptr) return;
  if (x_->gc != nullptr) XFreeGC(x_->display, x_->gc);
  if (x_->attached) XShmDetach(x_->display, &x_->segment);
  if (x_->image != nullptr) {
    // The pixels are the segment's, detached below.
    x_->image->data = nullptr;
    XDestroyImage(x_->image);
  }
  if (x_->segment.shmaddr != nullptr) shmdt(x_->segment.shmaddr);
  delete x_;
  x_ = nullptr;
}

void XShmPresenter::ReadEvents() {
  XEventsQueued(x_->display, QueuedAfterReading);
  OtherEventsQueued();
}

bool XShmPresenter::OtherEventsQueued() {
  // Peeking at a non-empty queue reads nothing from the connection.
  while (XEventsQueued(x_->display, QueuedAlready) > 0) {
    XEvent event;
    XPeekEvent(x_->display, &event);
    if (event.type != x_->completion_type) return true;
    XNextEvent(x_->display, &event);
  }
  return false;
}

bool XShmPresenter::WaitUntilWritable() {
  if (last_put_ == 0 || LastKnownRequestProcessed(x_->display) >= last_put_) return false;
  XSync(x_->display, False);
  return true;
}

void XShmPresenter::Written(const Area& area) {
  if (written_.whole()) return;
  for (const Area& known : written_) {
    if (ContainsArea(known, area)) return;
  }
  written_.Add(area);
}

void XShmPresenter::PutArea(const Area& area) {
  const auto width = static_cast<unsigned>(area.w);
  const auto height = static_cast<unsigned>(area.h);
  if (area.w * area.h <= kLargestCopiedArea) {
    XPutImage(x_->display, x_->window, x_->gc, x_->image, area.x, area.y, area.x, area.y, width, height);
    return;
  }
  XShmPutImage(x_->display, x_->window, x_->gc, x_->image, area.x, area.y, area.x, area.y, width, height, True);
  last_put_ = NextRequest(x_->display) - 1;
}

void XShmPresenter::Put(const Area* areas, int count) {
  for (int i = 0; i < count; ++i) PutArea(areas[i]);
  SendRequests(x_->display);
}

void XShmPresenter::PutWhole() {
  if (written_.whole()) {
    PutArea(Area{0, 0, surface_->w, surface_->h});
  } else {
    XFillRectangle(x_->display, x_->window, x_->gc, 0, 0, static_cast<unsigned>(surface_->w),
                   static_cast<unsigned>(surface_->h));
    for (const Area& area : written_) PutArea(area);
  }
  SendRequests(x_->display);
}
