/*
 * Tries the X connection first and falls back to SDL's window surface and key state. Picture and
 * keys are chosen separately, so one may run on X while the other stays with SDL. OpenKeys relies
 * on the connection OpenPresenter opened, so it comes second. A later connection failure sends
 * both back to SDL.
 */
#include "picture_and_keys.h"

#include <string>

#include "platform_log.h"

void PictureAndKeys::OpenPresenter(SDL_Window* window, int width, int height) {
  sdl_presenter_.Open(window, connection_);
  presenter_ = &sdl_presenter_;
  x_presented_ = false;
  std::string why_not;
  if (!connection_.Open(window, why_not)) {
    LogLine("no connection of the layer's own to the X server (%s): SDL's window surface and key state",
            why_not.c_str());
  } else if (x_presenter_.Open(window, width, height, connection_, why_not)) {
    presenter_ = &x_presenter_;
    x_presented_ = true;
  } else {
    LogLine("no shared-memory image of the layer's own (%s): SDL's window surface instead", why_not.c_str());
  }
}

void PictureAndKeys::OpenKeys() {
  std::string why_not = "no connection of its own";
  if (connection_.is_open() && x_keys_.Open(connection_, why_not)) {
    keys_ = &x_keys_;
    LogLine("keys: read on the layer's own X connection, not through SDL's events");
  } else {
    keys_ = &sdl_keys_;
    sdl_keys_.UpdateKeyMap();
    LogLine("keys: SDL's key state (%s)", why_not.c_str());
  }
}

void PictureAndKeys::Close() {
  // Keys and presenter were opened on the connection, so they close before it.
  x_keys_.Close();
  x_presenter_.Close();
  connection_.Close();
  presenter_ = &sdl_presenter_;
  keys_ = &sdl_keys_;
}

bool PictureAndKeys::LeaveFailedConnection() {
  if (!connection_.is_open()) return false;
  if (connection_.broken()) {
    LogLine("the layer's own X connection broke (libxcb error %d): SDL's window surface and SDL's keys from now on",
            connection_.error_code());
  } else if (connection_.errors() > 0) {
    LogLine("the layer's own X connection drew an X error: SDL's window surface and SDL's keys from now on");
  } else {
    return false;
  }
  Close();
  // Layout changes reach only the source in use, so SDL's table may be empty or stale until now.
  sdl_keys_.UpdateKeyMap();
  return true;
}

void PictureAndKeys::LogRunStatistics() const {
  // Close leaves x_presented_ set, so a run that fell back midway still logs these.
  if (x_presented_) x_presenter_.LogRunStatistics();
  if (connection_.errors() > 0) LogLine("X errors on the layer's own connection: %d", connection_.errors());
}
