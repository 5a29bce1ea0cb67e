// Starts a program and reports how long after its exec the window of the given name first
// shows a pixel that is not black, polling the window's contents through shared memory every
// millisecond. Prints "pid N" at once and "picture_ms T" (or "picture_ms none" after ten
// seconds) on standard output, then waits for the program and exits with its status.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kGiveUpMs = 10'000;

double MonotonicNowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The window may vanish or be unmapped between two requests; such errors only mean "not yet".
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

Window FindWindowNamed(Display* display, Window parent, const char* name) {
  Window root_return;
  Window parent_return;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, parent, &root_return, &parent_return, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    char* window_name = nullptr;
    if (XFetchName(display, children[i], &window_name) != 0 && window_name != nullptr) {
      if (std::strcmp(window_name, name) == 0) found = children[i];
      XFree(window_name);
    }
    if (found == 0) found = FindWindowNamed(display, children[i], name);
  }
  if (children != nullptr) XFree(children);
  return found;
}

class WindowGrabber {
 public:
  explicit WindowGrabber(Display* display) : display_(display) {
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);
    image_ = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                             nullptr, &segment_, width, height);
    segment_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * height, IPC_CREAT | 0600);
    segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    XShmAttach(display, &segment_);
    XSync(display, False);
    shmctl(segment_.shmid, IPC_RMID, nullptr);
  }
  ~WindowGrabber() {
    XShmDetach(display_, &segment_);
    shmdt(segment_.shmaddr);
    image_->data = nullptr;
    XDestroyImage(image_);
  }

  // True once the viewable `window` holds a pixel other than black.
  bool ShowsPicture(Window window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window, &attributes) == 0 || attributes.map_state != IsViewable) return false;
    const int width = attributes.width < image_->width ? attributes.width : image_->width;
    const int height = attributes.height < image_->height ? attributes.height : image_->height;
    // Grabs into the top left corner of the screen-sized image.
    XImage part = *image_;
    part.width = width;
    part.height = height;
    if (!XShmGetImage(display_, window, &part, 0, 0, AllPlanes)) return false;
    const std::uint32_t colour_bits = static_cast<std::uint32_t>(image_->red_mask | image_->green_mask | image_->blue_mask);
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(image_->data + static_cast<std::ptrdiff_t>(y) * image_->bytes_per_line);
      for (int x = 0; x < width; ++x) {
        if ((row[x] & colour_bits) != 0) return true;
      }
    }
    return false;
  }

 private:
  Display* display_;
  XShmSegmentInfo segment_{};
  XImage* image_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
    std::fprintf(stderr, "usage: %s WINDOW_NAME -- PROGRAM [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  const char* name = argv[1];
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr || !XShmQueryExtension(display)) {
    std::fprintf(stderr, "picture_timer: no X display with the shared-memory extension\n");
    return 2;
  }
  XSetErrorHandler(IgnoreXError);

  const double exec_ms = MonotonicNowMs();
  const pid_t child = fork();
  if (child == 0) {
    // Standard output carries this program's report alone.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    execvp(argv[3], argv + 3);
    std::perror("picture_timer: exec");
    _exit(127);
  }
  std::printf("pid %d\nexec_monotonic_ms %.3f\n", static_cast<int>(child), exec_ms);
  std::fflush(stdout);

  int status = 0;
  bool exited = false;
  {
    WindowGrabber grabber(display);
    bool shown = false;
    while (!shown && !exited && MonotonicNowMs() - exec_ms < kGiveUpMs) {
      const Window window = FindWindowNamed(display, DefaultRootWindow(display), name);
      shown = window != 0 && grabber.ShowsPicture(window);
      if (shown) {
        std::printf("picture_ms %.1f\n", MonotonicNowMs() - exec_ms);
        break;
      }
      exited = waitpid(child, &status, WNOHANG) == child;
      const timespec pause{0, 1'000'000};
      nanosleep(&pause, nullptr);
    }
    if (!shown) std::printf("picture_ms none\n");
    std::fflush(stdout);
  }
  XCloseDisplay(display);

  if (!exited && waitpid(child, &status, 0) != child) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
