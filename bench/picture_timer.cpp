// Starts a program and reports how long after its exec the window of the given name first
// shows a pixel that is not black. It polls nothing: X events tell it of new windows and their
// names, the DAMAGE extension of every drawing into the window, and each drawing is checked
// through shared memory, so the program under test starts undisturbed. Prints "pid N" at once
// and "picture_ms T" (or "picture_ms none" after ten seconds) on standard output, then waits
// for the program and exits with its status.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr double kGiveUpMs = 10'000;

double MonotonicNowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The window may vanish or be unmapped between two requests; such errors only mean "not yet".
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

bool IsNamed(Display* display, Window window, const char* name) {
  char* window_name = nullptr;
  if (XFetchName(display, window, &window_name) == 0 || window_name == nullptr) return false;
  const bool same = std::strcmp(window_name, name) == 0;
  XFree(window_name);
  return same;
}

class WindowGrabber {
 public:
  explicit WindowGrabber(Display* display) : display_(display) {
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);
    image_ = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, nullptr,
                             &segment_, width, height);
    segment_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * height, IPC_CREAT | 0600);
    segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    XShmAttach(display, &segment_);
    XSync(display, False);
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    // The X server maps the segment's pages as it first writes them, one page fault each. Made
    // here, before the program starts, and not in the first grab of its window: there they cost
    // the server some 10 ms while the program's start waits on it.
    XShmGetImage(display, DefaultRootWindow(display), image_, 0, 0, AllPlanes);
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
    const auto colour_bits = static_cast<std::uint32_t>(image_->red_mask | image_->green_mask | image_->blue_mask);
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(image_->data +
                                                               static_cast<std::ptrdiff_t>(y) * image_->bytes_per_line);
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
  int damage_event_base = 0;
  int damage_error_base = 0;
  if (display == nullptr || !XShmQueryExtension(display) ||
      !XDamageQueryExtension(display, &damage_event_base, &damage_error_base)) {
    std::fprintf(stderr, "picture_timer: no X display with the shared-memory and damage extensions\n");
    return 2;
  }
  XSetErrorHandler(IgnoreXError);
  // Before the program starts, so that no window of its can be missed.
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  int status = 0;
  bool exited = false;
  pid_t child = 0;
  {
    WindowGrabber grabber(display);
    const double exec_ms = MonotonicNowMs();
    child = fork();
    if (child == 0) {
      // Standard output carries this program's report alone.
      dup2(STDERR_FILENO, STDOUT_FILENO);
      execvp(argv[3], argv + 3);
      std::perror("picture_timer: exec");
      _exit(127);
    }
    std::printf("pid %d\nexec_monotonic_ms %.3f\n", static_cast<int>(child), exec_ms);
    std::fflush(stdout);

    Window window = 0;
    Damage damage = 0;
    bool shown = false;
    // A window of the name found: from now on every drawing into it is reported.
    auto watch = [&](Window candidate) {
      if (window != 0 || !IsNamed(display, candidate, name)) return;
      window = candidate;
      damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    };
    while (!shown && !exited && MonotonicNowMs() - exec_ms < kGiveUpMs) {
      while (!shown && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify) {
          // Its name may be set before or after this: ask for name changes, then look.
          XSelectInput(display, event.xcreatewindow.window, PropertyChangeMask | StructureNotifyMask);
          watch(event.xcreatewindow.window);
        } else if (event.type == PropertyNotify && event.xproperty.atom == XA_WM_NAME) {
          watch(event.xproperty.window);
        } else if (event.type == damage_event_base + XDamageNotify) {
          XDamageSubtract(display, damage, None, None);
          shown = grabber.ShowsPicture(window);
        } else if (event.type == MapNotify && event.xmap.window == window) {
          shown = grabber.ShowsPicture(window);
        }
      }
      if (shown) {
        std::printf("picture_ms %.1f\n", MonotonicNowMs() - exec_ms);
        break;
      }
      exited = waitpid(child, &status, WNOHANG) == child;
      pollfd connection{ConnectionNumber(display), POLLIN, 0};
      poll(&connection, 1, 5);
    }
    if (!shown) std::printf("picture_ms none\n");
    std::fflush(stdout);
    if (damage != 0) XDamageDestroy(display, damage);
  }
  XCloseDisplay(display);

  if (!exited && waitpid(child, &status, 0) != child) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
