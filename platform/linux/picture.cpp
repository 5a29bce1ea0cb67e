// The picture: boxes of the back surface put on the window through the X connection, converted
// to the window's pixel format, else SDL's window surface; and the vertical blank through Present.
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "backend.h"
#include "layer_rules.h"
#include "linux_backend.h"
#include "wayland_surface.h"

namespace {

// Requests are cut into bands of rows that fit the server's largest request and this buffer:
// a play frame's boxes take one each, a whole picture some twenty.
constexpr std::size_t kBandBytes = std::size_t{64} * 1024;
// PutImage's fixed part, with BIG-REQUESTS' longer length.
constexpr std::size_t kPutImageHeaderBytes = 28;

std::uint8_t band[kBandBytes];
SDL_Surface* back_surface_view = nullptr;
bool window_surface_shown = false;

// Where a 0..255 component lands in a pixel of `mask`: shifted right to the mask's width, then
// left to its place.
struct Channel {
  int drop = 0;
  int shift = 0;
};

Channel ChannelOf(std::uint32_t mask) {
  const int width = std::popcount(mask);
  return Channel{std::max(0, 8 - width), std::countr_zero(mask)};
}

std::uint32_t Converted(std::uint32_t rgb, Channel red, Channel green, Channel blue) {
  const std::uint32_t r = (rgb >> 16) & 0xFF;
  const std::uint32_t g = (rgb >> 8) & 0xFF;
  const std::uint32_t b = rgb & 0xFF;
  return ((r >> red.drop) << red.shift) | ((g >> green.drop) << green.shift) | ((b >> blue.drop) << blue.shift);
}

// Writes `count` pixels of the back surface into `out` as the window's pixels.
void ConvertRow(const XConnection& x, const std::uint32_t* in, int count, std::uint8_t* out) {
  const xcb_visualtype_t& visual = x.visual();
  const int bytes = x.pixmap_format().bits_per_pixel / 8;
  const bool lsb_first = x.setup()->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
  // The usual 24-bit visual in 32-bit pixels is the back surface's own format.
  if (bytes == 4 && lsb_first && visual.red_mask == 0xFF0000 && visual.green_mask == 0xFF00 &&
      visual.blue_mask == 0xFF) {
    std::memcpy(out, in, static_cast<std::size_t>(count) * 4);
    return;
  }
  const Channel red = ChannelOf(visual.red_mask);
  const Channel green = ChannelOf(visual.green_mask);
  const Channel blue = ChannelOf(visual.blue_mask);
  for (int i = 0; i < count; ++i, out += bytes) {
    const std::uint32_t pixel = Converted(in[i], red, green, blue);
    for (int byte = 0; byte < bytes; ++byte) {
      const int at = lsb_first ? byte : bytes - 1 - byte;
      out[at] = static_cast<std::uint8_t>(pixel >> (8 * byte));
    }
  }
}

void PutBox(const XConnection& x, const Box& box) {
  const std::size_t pad_bytes = x.pixmap_format().scanline_pad / 8;
  const std::size_t row_bytes = static_cast<std::size_t>(box.w) * (x.pixmap_format().bits_per_pixel / 8);
  const std::size_t padded_row_bytes = (row_bytes + pad_bytes - 1) / pad_bytes * pad_bytes;
  const std::size_t band_limit = std::min(kBandBytes, x.maximum_request_bytes() - kPutImageHeaderBytes);
  const int rows_per_band = std::max(1, static_cast<int>(band_limit / padded_row_bytes));
  const std::uint32_t* back = BackSurface();
  for (int top = box.y; top < box.y + box.h; top += rows_per_band) {
    const int rows = std::min(rows_per_band, box.y + box.h - top);
    std::uint8_t* out = band;
    for (int y = top; y < top + rows; ++y, out += padded_row_bytes) {
      ConvertRow(x, back + static_cast<std::ptrdiff_t>(y) * kAreaWidth + box.x, box.w, out);
      std::memset(out + row_bytes, 0, padded_row_bytes - row_bytes);
    }
    xcb_put_image(x.connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.window(), x.gc(), static_cast<std::uint16_t>(box.w),
                  static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(box.x), static_cast<std::int16_t>(top), 0,
                  x.depth(), static_cast<std::uint32_t>(padded_row_bytes * static_cast<std::size_t>(rows)), band);
  }
}

void ShowOnWindowSurface(const Box* boxes, int count) {
  SDL_Window* window = GameWindow();
  SDL_Surface* surface = window == nullptr ? nullptr : SDL_GetWindowSurface(window);
  if (surface == nullptr) {
    LogLine("error: SDL_GetWindowSurface: %s", SDL_GetError());
    return;
  }
  if (back_surface_view == nullptr) {
    // Only read: the blit takes no surface of const pixels.
    back_surface_view = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(BackSurface()), kAreaWidth,
                                                           kAreaHeight, 32, kAreaWidth * 4, SDL_PIXELFORMAT_RGB888);
    if (back_surface_view == nullptr) return;
  }
  const Box whole{0, 0, kAreaWidth, kAreaHeight};
  if (!window_surface_shown) {
    boxes = &whole;
    count = 1;
  }
  SDL_Rect rects[64];
  int shown = 0;
  for (int i = 0; i < count; ++i) {
    // A window manager can force the window smaller than the drawing area; only what fits shows.
    SDL_Rect rect{boxes[i].x, boxes[i].y, std::min(boxes[i].w, surface->w - boxes[i].x),
                  std::min(boxes[i].h, surface->h - boxes[i].y)};
    if (rect.w <= 0 || rect.h <= 0) continue;
    SDL_Rect target = rect;
    if (SDL_BlitSurface(back_surface_view, &rect, surface, &target) != 0)
      LogLine("error: SDL_BlitSurface: %s", SDL_GetError());
    rects[shown++] = rect;
    if (shown == 64) {
      if (SDL_UpdateWindowSurfaceRects(window, rects, shown) != 0) {
        LogLine("error: SDL_UpdateWindowSurfaceRects: %s", SDL_GetError());
      }
      shown = 0;
    }
  }
  if (shown > 0 && SDL_UpdateWindowSurfaceRects(window, rects, shown) != 0) {
    LogLine("error: SDL_UpdateWindowSurfaceRects: %s", SDL_GetError());
  }
  window_surface_shown = true;
  // Xlib may have read events with the update's round trip, which the socket no longer shows.
  QueueSdlEvents();
}

}  // namespace

void ForgetWindowSurface() {
  window_surface_shown = false;
  SDL_FreeSurface(back_surface_view);
  back_surface_view = nullptr;
}

void ShowBoxes(const Box* boxes, int count) {
  if (WaylandSurfaceOpen()) {
    ShowWaylandBoxes(boxes, count);
    return;
  }
  XConnection* x = WorkingConnection();
  if (x == nullptr) {
    ShowOnWindowSurface(boxes, count);
    return;
  }
  for (int i = 0; i < count; ++i) {
    if (boxes[i].w > 0 && boxes[i].h > 0) PutBox(*x, boxes[i]);
  }
  xcb_flush(x->connection());
}

std::int64_t RefreshPeriodNs() {
  SDL_Window* window = GameWindow();
  SDL_DisplayMode mode;
  if (window == nullptr || SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) != 0 ||
      mode.refresh_rate <= 0) {
    return 0;
  }
  return 1'000'000'000 / mode.refresh_rate;
}

const char* VblankSource() {
  if (WaylandSurfaceOpen()) return WaylandVblankSource();
  const XConnection* x = WorkingConnection();
  return x != nullptr && x->has_blank() ? "X Present" : nullptr;
}

Vblank WaitForVblank(std::int64_t deadline_ns) {
  if (WaylandSurfaceOpen()) return WaitForWaylandFrame(deadline_ns);
  XConnection* x = WorkingConnection();
  if (x == nullptr || !x->has_blank()) return Vblank{};
  const std::int64_t start = MonotonicNowNs();
  const std::int64_t reported_ns = RefreshPeriodNs();
  const std::int64_t period = reported_ns > 0 ? reported_ns : kFallbackPeriodNs;
  // A blank come over a period before the wait is past: the frames went by the timer since.
  if (!x->blank_waiting() && x->latest_blank_ns() < start - period) x->TakeBlanksCome();
  x->AskAhead();
  xcb_flush(x->connection());
  // Once SDL's socket had something it is left to the next pump: Xlib reads no more into a queue
  // that holds events, so the socket would stay readable and the wait would spin.
  int sdl_socket = SdlSocket();
  while (x->blank_waiting() && !x->failed() && MonotonicNowNs() < deadline_ns) {
    if (x->Poll(sdl_socket, deadline_ns)) {
      QueueSdlEvents();
      sdl_socket = -1;
    }
  }
  NoteSocketsPolled();
  if (x->failed()) return Vblank{};
  if (x->blank_waiting()) return Vblank{Vblank::kTimedOut, 0};
  x->TakeBlanksCome();
  // Asked now, the next blanks go out with the frame's puts.
  x->AskAhead();
  return Vblank{Vblank::kBlank, x->latest_blank_ns()};
}
