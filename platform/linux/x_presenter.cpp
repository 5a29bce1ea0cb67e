/*
 * Puts the picture on the window from an image in shared memory that the X server has attached
 * too. Show copies changed areas from a back surface into that image; a caller may instead draw on
 * Surface() and finish with ShowDrawn. Small areas travel as copied bytes inside the request,
 * larger ones are read by the server from the shared image, which must not be written until the
 * completion event reaches Take. The list of written areas records where the image may differ from
 * black, so that a full repaint sends no more than it needs.
 */
#include "x_presenter.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pixel_rows.h"
#include "platform_log.h"

namespace {

// A play frame's areas are far smaller.
constexpr std::size_t kLargestCopiedBytes = std::size_t{16} * 1024;
// PutImage's fixed part.
constexpr std::size_t kPutImageHeaderBytes = 24;

// Shared edges count as inside, so an area contains itself.
bool ContainsArea(const Area& outer, const Area& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

// A view on the surface's own pixels, valid as long as the surface is.
PixelRows RowsOf(const SDL_Surface* surface) {
  return PixelRows{static_cast<std::uint8_t*>(surface->pixels), surface->pitch, surface->format->BytesPerPixel};
}

// The visual's description among the screens the server set up with.
const xcb_visualtype_t* FindVisual(const xcb_setup_t* setup, xcb_visualid_t id) {
  // The result points into the connection's setup data, so it is not freed and lasts as long as
  // the connection.
  for (auto screen = xcb_setup_roots_iterator(setup); screen.rem > 0; xcb_screen_next(&screen)) {
    for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem > 0; xcb_depth_next(&depth)) {
      for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem > 0; xcb_visualtype_next(&visual)) {
        if (visual.data->visual_id == id) return visual.data;
      }
    }
  }
  return nullptr;
}

const xcb_format_t* FindPixmapFormat(const xcb_setup_t* setup, std::uint8_t depth) {
  for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem > 0; xcb_format_next(&format)) {
    if (format.data->depth == depth) return format.data;
  }
  return nullptr;
}

}  // namespace

// Whatever fails after the segment is mapped goes through Close, which copes with a half-opened
// state. Earlier failures have nothing mapped yet, or remove the segment themselves.
bool XPresenter::Open(SDL_Window* window, int width, int height, XConnection& connection, std::string& why_not) {
  Close();
  xcb_connection_t* const c = connection.connection();
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
  if (shm == nullptr || !shm->present) {
    why_not = "the X server offers no MIT-SHM";
    return false;
  }
  const Uint32 format = SDL_GetWindowPixelFormat(window);
  int bits_per_pixel = 0;
  Uint32 red = 0;
  Uint32 green = 0;
  Uint32 blue = 0;
  Uint32 alpha = 0;
  // The window's actual visual and depth are asked of the server, to be held against the pixel
  // format SDL reports.
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, connection.window()), nullptr);
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, connection.window()), nullptr);
  const xcb_visualtype_t* visual = attributes == nullptr ? nullptr : FindVisual(xcb_get_setup(c), attributes->visual);
  const xcb_format_t* pixmap_format =
      geometry == nullptr ? nullptr : FindPixmapFormat(xcb_get_setup(c), geometry->depth);
  depth_ = geometry == nullptr ? 0 : geometry->depth;
  std::free(attributes);
  std::free(geometry);
  if (format == SDL_PIXELFORMAT_UNKNOWN ||
      SDL_PixelFormatEnumToMasks(format, &bits_per_pixel, &red, &green, &blue, &alpha) != SDL_TRUE ||
      visual == nullptr || pixmap_format == nullptr) {
    why_not = "the window's pixel format is unknown";
    return false;
  }
  // The server takes the image's bytes as they are, without conversion, so pixel size and colour
  // masks must agree with SDL's. Whole bytes per pixel and per row padding are what the row
  // arithmetic below relies on.
  if (pixmap_format->bits_per_pixel != bits_per_pixel || bits_per_pixel % 8 != 0 ||
      pixmap_format->scanline_pad % 8 != 0 || visual->red_mask != red || visual->green_mask != green ||
      visual->blue_mask != blue) {
    why_not = "the X server's image format differs from the window's pixel format";
    return false;
  }
  const int pad = pixmap_format->scanline_pad / 8;
  row_pad_bytes_ = static_cast<std::size_t>(pad);
  // Rounds a row up to the server's padding: 641 pixels of 16 bits are 1282 bytes, which with a
  // padding of 4 become 1284. The server derives the same row length from the image width, so a
  // different pitch would slant the picture.
  const int row_bytes = (width * bits_per_pixel / 8 + pad - 1) / pad * pad;
  const int id =
      shmget(IPC_PRIVATE, static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(height), IPC_CREAT | 0600);
  if (id < 0) {
    why_not = "no shared memory segment";
    return false;
  }
  void* mapped = shmat(id, nullptr, 0);
  // shmat reports failure as -1, not as a null pointer.
  if (reinterpret_cast<std::intptr_t>(mapped) == -1) {
    shmctl(id, IPC_RMID, nullptr);
    why_not = "the shared memory segment cannot be mapped";
    return false;
  }
  pixels_ = static_cast<std::uint8_t*>(mapped);
  // A display reached over the network, or in another IPC namespace, refuses the segment.
  segment_ = xcb_generate_id(c);
  // The checked request waits until the server has attached or refused, so that the segment can be
  // marked for removal right after without the server finding it gone. The final 1 attaches it
  // read-only on the server's side.
  xcb_generic_error_t* refused =
      xcb_request_check(c, xcb_shm_attach_checked(c, segment_, static_cast<std::uint32_t>(id), 1));
  // Gone with the last detach, also when the process dies.
  shmctl(id, IPC_RMID, nullptr);
  if (refused != nullptr || connection.broken()) {
    std::free(refused);
    why_not = "the X server cannot attach this process's shared memory";
    Close();
    return false;
  }
  surface_ = SDL_CreateRGBSurfaceWithFormatFrom(pixels_, width, height, bits_per_pixel, row_bytes, format);
  if (surface_ == nullptr) {
    why_not = std::string("no surface on the shared image: ") + SDL_GetError();
    Close();
    return false;
  }
  // With an alpha channel in the format, black is not 0 but has its alpha bits set; the fill below
  // and the GC's foreground both use this value.
  const Uint32 black = SDL_MapRGB(surface_->format, 0, 0, 0);
  gc_ = xcb_generate_id(c);
  // The values follow the order of their bits in the mask: first the foreground, which PutWhole
  // fills with, then graphics exposures, switched off.
  const std::uint32_t gc_values[] = {black, 0};
  xcb_create_gc(c, gc_, connection.window(), XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, gc_values);

  connection_ = &connection;
  // The server hands out an extension's event numbers at run time, so the completion's is worked
  // out from the first one.
  completion_type_ = static_cast<std::uint8_t>(shm->first_event + XCB_SHM_COMPLETION);
  shm_put_pending_ = false;
  puts_waited_for_ = 0;
  // A copied area must fit in one request together with the fixed part, so a server with a small
  // limit lowers the bound.
  largest_copied_bytes_ = std::min(kLargestCopiedBytes, connection.maximum_request_bytes() - kPutImageHeaderBytes);
  copied_ = std::make_unique_for_overwrite<std::uint8_t[]>(largest_copied_bytes_);
  connection.Listen(this);
  written_.Clear();
  // A new segment is filled with zeros. Where black is 0 the image is therefore black already and
  // nothing counts as written; otherwise it has to be filled, and the whole image counts.
  if (black != 0) {
    SDL_FillRect(surface_, nullptr, black);
    written_.MarkWhole();
  }
  LogLine("own X connection: GC 0x%x, shared-memory segment 0x%x, on window 0x%x; requests up to %zu bytes", gc_,
          segment_, connection.window(), connection.maximum_request_bytes());
  return true;
}

// The surface borrows the mapped pixels, so it goes before they are unmapped. Each step accepts
// what was not yet set up, which Open relies on after a failure.
void XPresenter::Close() {
  if (connection_ != nullptr) connection_->StopListening(this);
  connection_ = nullptr;
  SDL_FreeSurface(surface_);
  surface_ = nullptr;
  if (pixels_ != nullptr) shmdt(pixels_);
  pixels_ = nullptr;
  copied_.reset();
  gc_ = 0;
  segment_ = 0;
}

// Matches by sequence number, so completions of earlier puts and errors of other requests do not
// release the image.
void XPresenter::Take(const xcb_generic_event_t& event) {
  if (!shm_put_pending_ || event.full_sequence != shm_put_) return;
  // A put the server refused has no completion.
  if ((event.response_type & 0x7f) == completion_type_ || event.response_type == 0) shm_put_pending_ = false;
}

// Returns true just when it had to block. Events that have already arrived are read first, which
// often settles it without a wait.
bool XPresenter::WaitUntilWritable() {
  if (!shm_put_pending_) return false;
  connection_->ReadEvents();
  if (!shm_put_pending_) return false;
  // The put may still sit in the output buffer; its completion could not come while it is unsent.
  xcb_flush(connection_->connection());
  while (shm_put_pending_ && connection_->WaitForEvents()) {
  }
  // A broken connection puts nothing more.
  shm_put_pending_ = false;
  ++puts_waited_for_;
  return true;
}

// Ask for it again before drawing each frame: a put made since the last call may still be reading
// the pixels.
SDL_Surface* XPresenter::Surface() {
  WaitUntilWritable();
  return surface_;
}

// Keeps the rule PutWhole depends on: any part of the image outside the listed areas is still
// black. An area already covered by a listed one is dropped, so that drawing the same place each
// frame does not lengthen the list.
void XPresenter::Written(const Area& area) {
  if (written_.whole()) return;
  for (const Area& known : written_) {
    if (ContainsArea(known, area)) return;
  }
  written_.Add(area);
}

// The area must lie within the surface, as nothing is clipped here. The request is left in the
// buffer for the caller to flush.
void XPresenter::PutArea(const Area& area) {
  xcb_connection_t* const c = connection_->connection();
  const std::size_t pixel_bytes = surface_->format->BytesPerPixel;
  const std::size_t row_bytes = static_cast<std::size_t>(area.w) * pixel_bytes;
  // The server expects each row of a PutImage to be padded as well: 3 pixels of 2 bytes are 6
  // bytes, sent as 8 with a padding of 4.
  const std::size_t padded_row_bytes = (row_bytes + row_pad_bytes_ - 1) / row_pad_bytes_ * row_pad_bytes_;
  const std::size_t bytes = padded_row_bytes * static_cast<std::size_t>(area.h);
  const auto x = static_cast<std::int16_t>(area.x);
  const auto y = static_cast<std::int16_t>(area.y);
  const auto w = static_cast<std::uint16_t>(area.w);
  const auto h = static_cast<std::uint16_t>(area.h);
  // A copied area leaves the image free for the next frame at once, at the price of sending its
  // bytes; a larger one costs a small request but locks the image until its completion.
  if (bytes > largest_copied_bytes_) {
    // Its completion answers it.
    shm_put_ =
        xcb_shm_put_image(c, connection_->window(), gc_, static_cast<std::uint16_t>(surface_->w),
                          static_cast<std::uint16_t>(surface_->h), static_cast<std::uint16_t>(x),
                          static_cast<std::uint16_t>(y), w, h, x, y, depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, 1, segment_, 0)
            .sequence;
    // Just the latest put is remembered. The server handles a connection's requests in order, so
    // its completion means the earlier ones have been read too.
    shm_put_pending_ = true;
    return;
  }
  const auto pitch = static_cast<std::size_t>(surface_->pitch);
  const std::uint8_t* row =
      pixels_ + static_cast<std::size_t>(area.y) * pitch + static_cast<std::size_t>(area.x) * pixel_bytes;
  std::uint8_t* at = copied_.get();
  // Packs the area's rows together, stepping by the surface's pitch on one side and the padded row
  // on the other. The padding is cleared so that no leftovers of an earlier area are sent.
  for (int line = 0; line < area.h; ++line, row += pitch, at += padded_row_bytes) {
    std::memcpy(at, row, row_bytes);
    std::memset(at + row_bytes, 0, padded_row_bytes - row_bytes);
  }
  xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->window(), gc_, w, h, x, y, 0, depth_,
                static_cast<std::uint32_t>(bytes), copied_.get());
}

// One flush after the last area, so that they leave together.
void XPresenter::Put(const Area* areas, int count) {
  for (int i = 0; i < count; ++i) PutArea(areas[i]);
  xcb_flush(connection_->connection());
}

// Repaints the window from what the image holds, for when its contents may be lost. Unless
// everything was written, a black fill covers the untouched parts and the listed areas go on top,
// so the fill has to come first.
void XPresenter::PutWhole() {
  if (written_.whole()) {
    PutArea(Area{0, 0, surface_->w, surface_->h});
  } else {
    const xcb_rectangle_t whole{0, 0, static_cast<std::uint16_t>(surface_->w), static_cast<std::uint16_t>(surface_->h)};
    xcb_poly_fill_rectangle(connection_->connection(), connection_->window(), gc_, 1, &whole);
    for (const Area& area : written_) PutArea(area);
  }
  xcb_flush(connection_->connection());
}

// Waits first, since copying into an image the server is still reading would tear the frame
// before. `whole` asks for a full repaint even where few areas, or none, changed.
bool XPresenter::Show(SDL_Surface* back, const AreaList& changed, bool whole) {
  WaitUntilWritable();
  // Each changed area adds one entry at most, so the list's own capacity is enough.
  Area updates[AreaList::kCapacity];
  int update_count = 0;
  if (changed.whole()) {
    if (SDL_BlitSurface(back, nullptr, surface_, nullptr) != 0) {
      LogLine("error: SDL_BlitSurface to the image: %s", SDL_GetError());
    }
    Written(Area{0, 0, surface_->w, surface_->h});
  } else {
    for (const Area& area_changed : changed) {
      // Clipping can leave nothing of an area outside the surface. An area for which the copy
      // reports no change is neither noted nor put.
      const Area area = ClipArea(area_changed, surface_->w, surface_->h);
      if (area.w > 0 && area.h > 0 && CopyAreaIfChanged(RowsOf(back), RowsOf(surface_), area)) {
        Written(area);
        updates[update_count++] = area;
      }
    }
  }
  // The copies are in the image and noted by now, so the full repaint includes them. With no
  // repaint due and nothing changed, no request is made.
  if (whole || changed.whole()) {
    PutWhole();
  } else if (update_count > 0) {
    Put(updates, update_count);
  }
  return true;
}

// For a caller that drew on Surface() itself; null stands for the whole image. The area is used as
// given, so it must already lie within the surface. It is noted as written before the put, so that
// later full repaints bring it back.
void XPresenter::ShowDrawn(const Area* area) {
  if (area == nullptr) {
    Written(Area{0, 0, surface_->w, surface_->h});
    PutWhole();
  } else {
    Written(*area);
    Put(area, 1);
  }
}

// Counts the blocking waits since Open, not the puts: a put read in time, or sent as copied bytes,
// does not appear.
void XPresenter::LogRunStatistics() const {
  LogLine("presentations that waited for the X server to read the one before: %d", puts_waited_for_);
}
