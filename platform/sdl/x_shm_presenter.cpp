/*
 * Shares one block of memory between an SDL surface, an XImage and the X server, and shows parts
 * of it with requests written byte by byte. Setup and teardown go through Xlib on SDL's
 * connection, the puts through XConnection's queue. A caller opens it, calls WaitUntilWritable
 * before drawing on the surface, reports what it drew with Written, then puts it. PutArea chooses
 * by size between copying the pixels and naming the shared segment, and only the second kind has
 * to be waited for.
 */
#include "x_shm_presenter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstring>

#include "x_connection.h"

// Close frees the GC, the image and the mapping; the display and the connection are borrowed and
// must outlive this.
struct XShmPresenter::XState {
  // SDL's connection, which made the image, the segment and the GC.
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  bool attached = false;
  // Where the puts go.
  XConnection* connection = nullptr;
  // The server hands out extension opcodes when it runs, the same for all its clients, so the
  // number asked for on SDL's connection holds on the other one.
  std::uint8_t shm_opcode = 0;
  // The last put from shared memory: the image may be written once the server has answered it.
  std::uint64_t shm_put = 0;
};

namespace {

// The X server's answer to the attach comes as an asynchronous error.
bool attach_failed = false;
// Xlib's handler takes no user data, hence the global flag. Without a handler of our own, Xlib's
// default one would end the process.
int NoteAttachError(Display*, XErrorEvent*) {
  attach_failed = true;
  return 0;
}

// Areas up to this many pixels travel in the request itself: the X server then sends nothing
// back, and the image may be written again at once. A play frame's areas are far smaller.
constexpr int kLargestCopiedArea = 64 * 64;
constexpr std::size_t kPutImageHeader = 24;

// The core protocol fixes these numbers, so they need no query.
constexpr std::uint8_t kPolyFillRectangle = 70;
constexpr std::uint8_t kPutImage = 72;
constexpr std::uint8_t kShmPutImageMinor = 3;
constexpr std::uint8_t kZPixmap = 2;
// At 4 bytes a pixel the largest copied request is 24 + 4 * 4096 = 16408 bytes.
static_assert(kPutImageHeader + std::size_t{4} * kLargestCopiedArea <= kXQueueBytes, "a copied area fits the queue");

bool ContainsArea(const Area& outer, const Area& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

}  // namespace

bool XShmPresenter::Open(SDL_Window* window, int width, int height, XConnection& connection, std::string& why_not) {
  // Every failure after the state is made below calls Close too, so Close has to cope with a
  // half-built one.
  Close();
  Display* display = connection.sdl_display();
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
      XGetWindowAttributes(display, connection.window(), &attributes) == 0) {
    why_not = "the window's pixel format is unknown";
    return false;
  }

  x_ = new XState;
  x_->display = display;
  x_->window = connection.window();
  // This makes only the description of the image; its bytes_per_line then gives the size of the
  // segment.
  x_->image = XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, nullptr,
                              &x_->segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
  // The surface and the image use the same bytes without conversion, so their formats must agree
  // exactly. PutArea counts in whole bytes, hence the checks for multiples of 8.
  if (x_->image == nullptr || x_->image->bits_per_pixel != bits_per_pixel || x_->image->bits_per_pixel % 8 != 0 ||
      x_->image->bitmap_pad % 8 != 0 || x_->image->red_mask != red || x_->image->green_mask != green ||
      x_->image->blue_mask != blue) {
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
  // shmat reports failure as -1, not as null.
  if (reinterpret_cast<std::intptr_t>(mapped) == -1) {
    // Close only unmaps the segment. Until the removal further down has run, each failure path
    // must remove it, or it would outlive the process.
    shmctl(x_->segment.shmid, IPC_RMID, nullptr);
    why_not = "the shared memory segment cannot be mapped";
    Close();
    return false;
  }
  x_->segment.shmaddr = static_cast<char*>(mapped);
  x_->image->data = x_->segment.shmaddr;
  // The server only ever reads the pixels, so it attaches without write access.
  x_->segment.readOnly = True;
  surface_ = SDL_CreateRGBSurfaceWithFormatFrom(x_->image->data, width, height, bits_per_pixel,
                                                x_->image->bytes_per_line, format);
  if (surface_ == nullptr) {
    shmctl(x_->segment.shmid, IPC_RMID, nullptr);
    why_not = std::string("no surface on the shared image: ") + SDL_GetError();
    Close();
    return false;
  }
  const Uint32 black = SDL_MapRGB(surface_->format, 0, 0, 0);
  XGCValues gc_values{};
  gc_values.foreground = black;
  gc_values.graphics_exposures = False;
  x_->gc = XCreateGC(display, x_->window, GCForeground | GCGraphicsExposures, &gc_values);
  // A display reached over the network, or in another IPC namespace, refuses the segment. The
  // sync also makes the GC and the segment exist before the other connection uses them.
  attach_failed = false;
  // The handler serves the whole process, so it is swapped only for this attach. It may go back
  // only after the sync, by which time any refusal has reached it.
  XErrorHandler previous = XSetErrorHandler(NoteAttachError);
  XShmAttach(display, &x_->segment);
  // False keeps the events that are waiting for SDL.
  XSync(display, False);
  XSetErrorHandler(previous);
  // Gone with the last detach, also when the process dies.
  shmctl(x_->segment.shmid, IPC_RMID, nullptr);
  if (attach_failed) {
    why_not = "the X server cannot attach this process's shared memory";
    Close();
    return false;
  }
  // Set only now, so that Close never detaches a segment the server refused, which would raise
  // another X error.
  x_->attached = true;
  int event_base = 0;
  int error_base = 0;
  int opcode = 0;
  XQueryExtension(display, "MIT-SHM", &opcode, &event_base, &error_base);
  x_->shm_opcode = static_cast<std::uint8_t>(opcode);

  x_->connection = &connection;
  written_.Clear();
  // A new segment is all zeros. In a format with alpha, SDL's black is opaque, such as 0xFF000000,
  // so the zeros are not black: the image is filled, and as that touches every page, all of it
  // counts as written.
  if (black != 0) {
    SDL_FillRect(surface_, nullptr, black);
    written_.MarkWhole();
  }
  return true;
}

void XShmPresenter::Close() {
  // SDL does not own these pixels and leaves them alone. A null surface is fine here.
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

bool XShmPresenter::WaitUntilWritable() {
  XConnection& connection = *x_->connection;
  // The answer may be noted already, or have arrived unread; only when reading does not bring it
  // either does this wait.
  if (connection.Answered(x_->shm_put)) return false;
  connection.Read();
  if (connection.Answered(x_->shm_put)) return false;
  connection.WaitUntilAnswered(x_->shm_put);
  return true;
}

// An area inside a known one adds nothing: {10, 10, 20, 20} lies in {0, 0, 100, 50}. One that only
// two known areas together cover is still added, which costs a repeated put but shows the same
// picture.
void XShmPresenter::Written(const Area& area) {
  if (written_.whole()) return;
  for (const Area& known : written_) {
    if (ContainsArea(known, area)) return;
  }
  written_.Add(area);
}

void XShmPresenter::PutArea(const Area& area) {
  const XImage& image = *x_->image;
  const auto window = static_cast<std::uint32_t>(x_->window);
  const auto gc = static_cast<std::uint32_t>(XGContextFromGC(x_->gc));
  // 64 by 64 is still copied; 65 by 64, 4160 pixels, goes through shared memory.
  if (area.w * area.h > kLargestCopiedArea) {
    std::uint8_t* at = x_->connection->QueueRequest(40);
    PutX8(at, x_->shm_opcode);
    PutX8(at, kShmPutImageMinor);
    PutX16(at, 10);
    PutX32(at, window);
    PutX32(at, gc);
    // The size of the whole image, from which the server works out where each row starts.
    PutX16(at, static_cast<std::uint16_t>(image.width));
    PutX16(at, static_cast<std::uint16_t>(image.height));
    // Source position, size, then destination: the same position twice, as image and window
    // coincide.
    for (const int value : {area.x, area.y, area.w, area.h, area.x, area.y})
      PutX16(at, static_cast<std::uint16_t>(value));
    PutX8(at, static_cast<std::uint8_t>(image.depth));
    PutX8(at, kZPixmap);
    // Its completion answers it.
    PutX8(at, 1);
    PutX8(at, 0);
    PutX32(at, static_cast<std::uint32_t>(x_->segment.shmseg));
    PutX32(at, 0);
    // Only the last number is kept: the server handles a connection's requests in order, so its
    // answer covers the earlier puts too. Copied areas leave it alone, since their pixels are
    // already in the queue.
    x_->shm_put = x_->connection->last_request();
    return;
  }
  const auto pixel_bytes = static_cast<std::size_t>(image.bits_per_pixel / 8);
  const std::size_t row_bytes = static_cast<std::size_t>(area.w) * pixel_bytes;
  const auto pad = static_cast<std::size_t>(image.bitmap_pad / 8);
  // Rows must be padded as the server's format says: 3 pixels of 2 bytes with a 32-bit pad take (6
  // + 3) / 4 * 4 = 8 bytes.
  const std::size_t padded_row_bytes = (row_bytes + pad - 1) / pad * pad;
  // A request's length counts units of 4 bytes. With an 8-bit pad, 5 rows of 6 bytes make 24 + 30
  // = 54, rounded up to 56.
  const std::size_t bytes = (kPutImageHeader + padded_row_bytes * static_cast<std::size_t>(area.h) + 3) / 4 * 4;
  std::uint8_t* at = x_->connection->QueueRequest(bytes);
  std::uint8_t* const end = at + bytes;
  PutX8(at, kPutImage);
  PutX8(at, kZPixmap);
  PutX16(at, static_cast<std::uint16_t>(bytes / 4));
  PutX32(at, window);
  PutX32(at, gc);
  // Size before position here, the other way round from the shared memory request.
  for (const int value : {area.w, area.h, area.x, area.y}) PutX16(at, static_cast<std::uint16_t>(value));
  PutX8(at, 0);
  PutX8(at, static_cast<std::uint8_t>(image.depth));
  PutX16(at, 0);
  const std::uint8_t* row = reinterpret_cast<const std::uint8_t*>(image.data) +
                            static_cast<std::ptrdiff_t>(area.y) * image.bytes_per_line +
                            static_cast<std::ptrdiff_t>(area.x) * static_cast<std::ptrdiff_t>(pixel_bytes);
  // The source moves on by the image's full row, the request by the area's padded one.
  for (int y = 0; y < area.h; ++y, row += image.bytes_per_line) {
    std::memcpy(at, row, row_bytes);
    at += padded_row_bytes;
  }
  // Clears what the last rounding added, at most 3 bytes.
  std::memset(at, 0, static_cast<std::size_t>(end - at));
}

void XShmPresenter::Put(const Area* areas, int count) {
  for (int i = 0; i < count; ++i) PutArea(areas[i]);
  x_->connection->Send();
}

void XShmPresenter::PutWhole() {
  if (written_.whole()) {
    PutArea(Area{0, 0, surface_->w, surface_->h});
  } else {
    // The fill must be queued before the areas, or it would paint over them. Its colour is the
    // GC's foreground, set to black in Open.
    std::uint8_t* at = x_->connection->QueueRequest(20);
    PutX8(at, kPolyFillRectangle);
    PutX8(at, 0);
    PutX16(at, 5);
    PutX32(at, static_cast<std::uint32_t>(x_->window));
    PutX32(at, static_cast<std::uint32_t>(XGContextFromGC(x_->gc)));
    for (const int value : {0, 0, surface_->w, surface_->h}) PutX16(at, static_cast<std::uint16_t>(value));
    for (const Area& area : written_) PutArea(area);
  }
  x_->connection->Send();
}
