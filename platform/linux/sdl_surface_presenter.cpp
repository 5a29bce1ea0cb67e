/*
 * Puts a picture on the window through SDL's window surface. Show copies from a back surface,
 * either whole or only in the listed areas, while ShowDrawn puts out what the window surface
 * already holds. Open has to come first, because the other methods use its window and connection
 * without a null check.
 */
#include "sdl_surface_presenter.h"

#include "pixel_rows.h"
#include "platform_log.h"
#include "x_connection.h"

namespace {

SDL_Rect ToSdlRect(const Area& area) { return SDL_Rect{area.x, area.y, area.w, area.h}; }

PixelRows RowsOf(const SDL_Surface* surface) {
  return PixelRows{static_cast<std::uint8_t*>(surface->pixels), surface->pitch, surface->format->BytesPerPixel};
}

void LogSdlError(const char* what) { LogLine("error: %s: %s", what, SDL_GetError()); }

}  // namespace

void SdlSurfacePresenter::Open(SDL_Window* window, XConnection& connection) {
  window_ = window;
  connection_ = &connection;
  // No surface counts as shown yet, so the first Show after Open takes the full path.
  last_surface_ = nullptr;
}

SDL_Surface* SdlSurfacePresenter::Surface() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) LogSdlError("SDL_GetWindowSurface");
  return surface;
}

bool SdlSurfacePresenter::Show(SDL_Surface* back, const AreaList& changed, bool whole) {
  SDL_Surface* window_surface = Surface();
  if (window_surface == nullptr) return false;
  // SDL_BlitSurface converts between pixel formats, but RowsOf hands on only address, pitch and
  // bytes per pixel, so differing formats need the full path.
  const bool full = whole || changed.whole() || window_surface != last_surface_ ||
                    window_surface->format->format != back->format->format;
  bool shown = true;
  if (full) {
    if (SDL_BlitSurface(back, nullptr, window_surface, nullptr) != 0) LogSdlError("SDL_BlitSurface to window");
    shown = SDL_UpdateWindowSurface(window_) == 0;
    if (!shown) LogSdlError("SDL_UpdateWindowSurface");
  } else {
    SDL_Rect updates[AreaList::kCapacity];
    int update_count = 0;
    for (const Area& area_changed : changed) {
      // A window manager can force the window smaller than the drawing area; only what fits shows.
      const Area area = ClipArea(area_changed, window_surface->w, window_surface->h);
      if (area.w > 0 && area.h > 0 && CopyAreaIfChanged(RowsOf(back), RowsOf(window_surface), area))
        updates[update_count++] = ToSdlRect(area);
    }
    // With nothing copied there is nothing to put out, and shown stays true: an unchanged picture
    // is a success.
    if (update_count > 0) {
      shown = SDL_UpdateWindowSurfaceRects(window_, updates, update_count) == 0;
      if (!shown) LogSdlError("SDL_UpdateWindowSurfaceRects");
    }
  }
  last_surface_ = window_surface;
  QueueSdlEvents();
  return shown;
}

void SdlSurfacePresenter::ShowDrawn(const Area* area) {
  // A null area stands for the whole window.
  if (area == nullptr) {
    SDL_UpdateWindowSurface(window_);
  } else {
    const SDL_Rect rect = ToSdlRect(*area);
    SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
  }
  QueueSdlEvents();
}

void SdlSurfacePresenter::QueueSdlEvents() {
  if (connection_->is_open()) connection_->QueueSdlEvents();
}
