// Reads pixels of the screen straight from the X server, in a few milliseconds, so that a test
// can watch a frame-by-frame picture without missing frames to a screenshot tool.
//   x_probe box X Y W H RRGGBB    bounding box "w h left top" of that colour, or "none"
//   x_probe count X Y W H RRGGBB  number of pixels of that colour
// X Y W H is an area of the root window; left and top are relative to it. Parts of the area
// off the screen hold no pixels.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Usage() {
  std::fprintf(stderr, "usage: x_probe box|count X Y W H RRGGBB\n");
  return 2;
}

// Parses the whole of `text` as a number in `base`; false when it is not one.
bool Parse(const char* text, int base, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, base);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) return Usage();
  const bool want_box = std::strcmp(argv[1], "box") == 0;
  if (!want_box && std::strcmp(argv[1], "count") != 0) return Usage();
  long numbers[5];
  for (int i = 0; i < 5; ++i) {
    if (!Parse(argv[i + 2], i < 4 ? 10 : 16, numbers[i])) return Usage();
  }
  const int x = static_cast<int>(numbers[0]);
  const int y = static_cast<int>(numbers[1]);
  const int w = static_cast<int>(numbers[2]);
  const int h = static_cast<int>(numbers[3]);
  const auto colour = static_cast<unsigned long>(numbers[4]);

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_probe: cannot open the display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  // XGetImage refuses an area that leaves the root window, so read only what is on it.
  const int left = x < 0 ? 0 : x;
  const int top = y < 0 ? 0 : y;
  const int right = x + w > DisplayWidth(display, screen) ? DisplayWidth(display, screen) : x + w;
  const int bottom = y + h > DisplayHeight(display, screen) ? DisplayHeight(display, screen) : y + h;
  long count = 0;
  int min_x = w, min_y = h, max_x = -1, max_y = -1;
  if (right > left && bottom > top) {
    XImage* image = XGetImage(display, RootWindow(display, screen), left, top, static_cast<unsigned>(right - left),
                              static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
    if (image == nullptr) {
      std::fprintf(stderr, "x_probe: cannot read the screen\n");
      return 1;
    }
    for (int row = 0; row < bottom - top; ++row) {
      for (int column = 0; column < right - left; ++column) {
        if ((XGetPixel(image, column, row) & 0xFFFFFF) != colour) continue;
        ++count;
        const int px = column + left - x;
        const int py = row + top - y;
        if (px < min_x) min_x = px;
        if (py < min_y) min_y = py;
        if (px > max_x) max_x = px;
        if (py > max_y) max_y = py;
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(display);

  if (!want_box) {
    std::printf("%ld\n", count);
  } else if (count == 0) {
    std::printf("none\n");
  } else {
    std::printf("%d %d %d %d\n", max_x - min_x + 1, max_y - min_y + 1, min_x, min_y);
  }
  return 0;
}
