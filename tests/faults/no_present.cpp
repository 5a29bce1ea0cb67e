// Preloaded into the game by a fault run: libxcb answers that the X server has no Present, as a
// server from before it would, and looks up every other extension as ever.
#include <dlfcn.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstring>

extern "C" const xcb_query_extension_reply_t* xcb_get_extension_data(xcb_connection_t* c, xcb_extension_t* ext) {
  static const xcb_query_extension_reply_t absent{};
  if (std::strcmp(ext->name, "Present") == 0) return &absent;
  using Lookup = const xcb_query_extension_reply_t* (*)(xcb_connection_t*, xcb_extension_t*);
  static const auto lookup = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "xcb_get_extension_data"));
  return lookup(c, ext);
}
