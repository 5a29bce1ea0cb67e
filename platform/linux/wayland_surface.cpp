#include "wayland_surface.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "presentation-time-client-protocol.h"

namespace {

constexpr int kStride = kAreaWidth * 4;
constexpr std::size_t kBufferBytes = static_cast<std::size_t>(kStride) * kAreaHeight;
// Boxes a buffer may fall behind the picture by before it is drawn whole again.
constexpr int kMaxStaleBoxes = 32;
// Presentation feedbacks asked for and not yet answered, at most: one a commit, answered a frame
// or two later.
constexpr int kMaxFeedbacks = 8;
// How long a frame waits for a buffer, and how often SDL's pump runs meanwhile. A frame that
// gives up shows nothing, so the last one before the game's pause would never be seen: only a
// compositor that has stopped takes this long.
constexpr std::int64_t kReleaseWaitNs = 250'000'000;
constexpr std::int64_t kReleaseSliceNs = 2'000'000;
// A focused window without a frame callback for this long is not being shown.
constexpr std::int64_t kHiddenAfterNs = 500'000'000;
// A compositor that has answered no frame callback this long after the first sends none.
constexpr std::int64_t kNeverAnsweredAfterNs = 2'000'000'000;

struct Buffer {
  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;
  bool busy = false;
  // What changed in the picture since this buffer was last drawn.
  Box stale[kMaxStaleBoxes];
  int stale_count = 0;
  bool stale_whole = true;
};

struct Surface {
  wl_display* display = nullptr;
  wl_surface* sdl_surface = nullptr;
  wl_event_queue* queue = nullptr;
  wl_display* display_on_queue = nullptr;
  wl_surface* surface_on_queue = nullptr;
  wl_registry* registry = nullptr;
  wl_shm* shm = nullptr;
  wp_presentation* presentation = nullptr;
  bool presentation_on_monotonic = false;
  void* memory = MAP_FAILED;
  Buffer buffers[2];

  // The refresh period SDL reports for the window's output, 0 where it tells none.
  std::int64_t period_ns = 0;
  wl_callback* frame = nullptr;
  std::int64_t answered_at_ns = 0;
  // The frame callback asked for, since this time while the window has the focus.
  std::int64_t waiting_since_ns = 0;
  bool frame_done = false;
  bool answered_any = false;
  bool never_answered = false;
  bool hidden = false;
  // Each is destroyed at the close: an answer to one left on a destroyed queue would crash.
  struct wp_presentation_feedback* feedbacks[kMaxFeedbacks] = {};
  // The newest presentation time heard, and whether it came since the last wait began.
  std::int64_t presented_ns = 0;
  bool presented_fresh = false;
};

Surface* wayland = nullptr;

void OnClockId(void* data, wp_presentation*, std::uint32_t clock) {
  static_cast<Surface*>(data)->presentation_on_monotonic = clock == CLOCK_MONOTONIC;
}

const wp_presentation_listener kPresentationListener = {OnClockId};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  auto& s = *static_cast<Surface*>(data);
  if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    s.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (std::strcmp(interface, wp_presentation_interface.name) == 0) {
    s.presentation = static_cast<wp_presentation*>(wl_registry_bind(registry, name, &wp_presentation_interface, 1));
    // The compositor tells its clock at once.
    wp_presentation_add_listener(s.presentation, &kPresentationListener, &s);
  }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnRelease(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }

const wl_buffer_listener kBufferListener = {OnRelease};

void OnFrameDone(void* data, wl_callback* callback, std::uint32_t) {
  auto& s = *static_cast<Surface*>(data);
  wl_callback_destroy(callback);
  s.frame = nullptr;
  s.frame_done = true;
  s.answered_any = true;
  s.answered_at_ns = MonotonicNowNs();
  if (s.hidden) {
    s.hidden = false;
    NoteWindowExposed();
  }
}

const wl_callback_listener kFrameListener = {OnFrameDone};

// The request that makes a feedback hides its type's name: "struct" names the type.
void OnSyncOutput(void*, struct wp_presentation_feedback*, wl_output*) {}

void ForgetFeedback(Surface& s, struct wp_presentation_feedback* feedback) {
  for (auto& kept : s.feedbacks) {
    if (kept == feedback) kept = nullptr;
  }
  wp_presentation_feedback_destroy(feedback);
}

void OnPresented(void* data, struct wp_presentation_feedback* feedback, std::uint32_t seconds_high,
                 std::uint32_t seconds_low, std::uint32_t nanoseconds, std::uint32_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) {
  auto& s = *static_cast<Surface*>(data);
  ForgetFeedback(s, feedback);
  const auto seconds = static_cast<std::int64_t>((static_cast<std::uint64_t>(seconds_high) << 32) | seconds_low);
  s.presented_ns = seconds * 1'000'000'000 + nanoseconds;
  s.presented_fresh = true;
}

void OnDiscarded(void* data, struct wp_presentation_feedback* feedback) {
  ForgetFeedback(*static_cast<Surface*>(data), feedback);
}

const wp_presentation_feedback_listener kFeedbackListener = {OnSyncOutput, OnPresented, OnDiscarded};

// Asks for the next frame callback (one at a time: the compositor answers them all at once) and,
// for a new picture, its presentation time, then commits.
void Commit(bool picture) {
  Surface& s = *wayland;
  if (s.frame == nullptr) {
    s.frame = wl_surface_frame(s.surface_on_queue);
    wl_callback_add_listener(s.frame, &kFrameListener, &s);
    s.waiting_since_ns = MonotonicNowNs();
  }
  if (picture && s.presentation != nullptr && s.presentation_on_monotonic) {
    for (auto& kept : s.feedbacks) {
      if (kept != nullptr) continue;
      kept = wp_presentation_feedback(s.presentation, s.surface_on_queue);
      wp_presentation_feedback_add_listener(kept, &kFeedbackListener, &s);
      break;
    }
  }
  wl_surface_commit(s.surface_on_queue);
  wl_display_flush(s.display);
}

// Reads what the socket has, waiting until `deadline_ns` at most (now: not at all), and handles
// this queue's events; SDL's stay queued for its own pump. False when the connection failed.
bool Dispatch(std::int64_t deadline_ns) {
  Surface& s = *wayland;
  while (wl_display_prepare_read_queue(s.display, s.queue) != 0) {
    if (wl_display_dispatch_queue_pending(s.display, s.queue) < 0) return false;
  }
  wl_display_flush(s.display);
  const std::int64_t left_ns = deadline_ns - MonotonicNowNs();
  const timespec timeout{static_cast<time_t>(left_ns > 0 ? left_ns / 1'000'000'000 : 0),
                         static_cast<long>(left_ns > 0 ? left_ns % 1'000'000'000 : 0)};
  pollfd socket{wl_display_get_fd(s.display), POLLIN, 0};
  if (ppoll(&socket, 1, &timeout, nullptr) > 0) {
    if (wl_display_read_events(s.display) < 0) return false;
  } else {
    wl_display_cancel_read(s.display);
  }
  return wl_display_dispatch_queue_pending(s.display, s.queue) >= 0;
}

// The frame callback asked for has gone unanswered too long while the window had the focus.
void JudgeSilence(std::int64_t now_ns) {
  Surface& s = *wayland;
  if (s.frame == nullptr || s.hidden || s.never_answered) return;
  if (!s.answered_any && now_ns - s.waiting_since_ns > kNeverAnsweredAfterNs) {
    s.never_answered = true;
    LogLine("the compositor answered no frame callback within %lld ms: it sends none",
            static_cast<long long>(kNeverAnsweredAfterNs / 1'000'000));
  } else if (s.answered_any && now_ns - s.waiting_since_ns > kHiddenAfterNs) {
    s.hidden = true;
  }
}

// A buffer the compositor has released, or nullptr once none has been for kReleaseWaitNs. The
// compositor releases one as soon as it has taken the next commit, but while it maps the window
// sway keeps both until SDL has answered its configure: SDL's pump runs meanwhile.
Buffer* FreeBuffer() {
  const std::int64_t deadline = MonotonicNowNs() + kReleaseWaitNs;
  while (true) {
    for (Buffer& buffer : wayland->buffers) {
      if (!buffer.busy) return &buffer;
    }
    const std::int64_t now = MonotonicNowNs();
    if (now >= deadline || !Dispatch(std::min(deadline, now + kReleaseSliceNs))) return nullptr;
    SDL_PumpEvents();
  }
}

void CopyBox(const Box& box, std::uint32_t* pixels) {
  const std::uint32_t* back = BackSurface();
  for (int y = box.y; y < box.y + box.h; ++y) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * kAreaWidth + box.x;
    std::memcpy(pixels + at, back + at, sizeof(std::uint32_t) * box.w);
  }
}

void MarkStale(Buffer& buffer, const Box* boxes, int count) {
  if (buffer.stale_whole) return;
  if (buffer.stale_count + count > kMaxStaleBoxes) {
    buffer.stale_whole = true;
    return;
  }
  for (int i = 0; i < count; ++i) buffer.stale[buffer.stale_count++] = boxes[i];
}

}  // namespace

bool OpenWaylandSurface(SDL_Window* window, std::string& error) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) {
    error = std::string("SDL_GetWindowWMInfo gives no Wayland surface: ") + SDL_GetError();
    return false;
  }
  wayland = new Surface;
  Surface& s = *wayland;
  s.display = info.info.wl.display;
  s.sdl_surface = info.info.wl.surface;
  s.queue = wl_display_create_queue(s.display);
  s.display_on_queue = static_cast<wl_display*>(wl_proxy_create_wrapper(s.display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(s.display_on_queue), s.queue);
  s.surface_on_queue = static_cast<wl_surface*>(wl_proxy_create_wrapper(s.sdl_surface));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(s.surface_on_queue), s.queue);
  s.registry = wl_display_get_registry(s.display_on_queue);
  wl_registry_add_listener(s.registry, &kRegistryListener, &s);
  if (wl_display_roundtrip_queue(s.display, s.queue) < 0) {
    error = "the Wayland connection failed: " + std::string(std::strerror(wl_display_get_error(s.display)));
    CloseWaylandSurface();
    return false;
  }
  if (s.shm == nullptr) {
    error = "the compositor offers no shared-memory buffers (wl_shm)";
    CloseWaylandSurface();
    return false;
  }
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) == 0 && mode.refresh_rate > 0) {
    s.period_ns = 1'000'000'000 / mode.refresh_rate;
  }
  // The presentation clock comes after the bind.
  if (s.presentation != nullptr) wl_display_roundtrip_queue(s.display, s.queue);

  const int fd = memfd_create("porukami-picture", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, 2 * kBufferBytes) != 0 ||
      (s.memory = mmap(nullptr, 2 * kBufferBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)) == MAP_FAILED) {
    error = "no shared memory for the picture: " + std::string(std::strerror(errno));
    if (fd >= 0) close(fd);
    CloseWaylandSurface();
    return false;
  }
  wl_shm_pool* pool = wl_shm_create_pool(s.shm, fd, static_cast<std::int32_t>(2 * kBufferBytes));
  for (int i = 0; i < 2; ++i) {
    Buffer& buffer = s.buffers[i];
    buffer.pixels = static_cast<std::uint32_t*>(s.memory) + i * kBufferBytes / 4;
    // 0x00RRGGBB in the host's order, as the back surface holds it.
    buffer.buffer = wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(i * kBufferBytes), kAreaWidth,
                                              kAreaHeight, kStride, WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(buffer.buffer, &kBufferListener, &buffer);
  }
  wl_shm_pool_destroy(pool);
  close(fd);
  LogLine("drawing: two 640x480 wl_shm buffers on SDL's Wayland surface, damaged where the picture changed");
  LogLine(s.presentation_on_monotonic ? "blank times: wp_presentation's, where the compositor presents"
                                      : "blank times: none (no wp_presentation on the monotonic clock)");
  return true;
}

void CloseWaylandSurface() {
  if (wayland == nullptr) return;
  Surface& s = *wayland;
  if (s.frame != nullptr) wl_callback_destroy(s.frame);
  for (auto* feedback : s.feedbacks) {
    if (feedback != nullptr) wp_presentation_feedback_destroy(feedback);
  }
  for (Buffer& buffer : s.buffers) {
    if (buffer.buffer != nullptr) wl_buffer_destroy(buffer.buffer);
  }
  if (s.memory != MAP_FAILED) munmap(s.memory, 2 * kBufferBytes);
  if (s.presentation != nullptr) wp_presentation_destroy(s.presentation);
  if (s.shm != nullptr) wl_shm_destroy(s.shm);
  if (s.registry != nullptr) wl_registry_destroy(s.registry);
  wl_proxy_wrapper_destroy(s.surface_on_queue);
  wl_proxy_wrapper_destroy(s.display_on_queue);
  // Nothing is left on the queue: what comes for the objects destroyed is dropped.
  wl_display_flush(s.display);
  wl_event_queue_destroy(s.queue);
  delete wayland;
  wayland = nullptr;
}

bool WaylandSurfaceOpen() { return wayland != nullptr; }

void FixWaylandWindowSize(SDL_Window* window) {
  SDL_SetWindowMinimumSize(window, kAreaWidth, kAreaHeight);
  SDL_SetWindowMaximumSize(window, kAreaWidth, kAreaHeight);
}

void ShowWaylandBoxes(const Box* boxes, int count) {
  Surface& s = *wayland;
  Buffer* buffer = FreeBuffer();
  if (buffer == nullptr) {
    LogLine("error: the compositor kept both buffers for %lld ms; the picture is sent whole next time",
            static_cast<long long>(kReleaseWaitNs / 1'000'000));
    NoteWindowExposed();
    return;
  }
  if (buffer->stale_whole) {
    CopyBox(Box{0, 0, kAreaWidth, kAreaHeight}, buffer->pixels);
  } else {
    for (int i = 0; i < buffer->stale_count; ++i) CopyBox(buffer->stale[i], buffer->pixels);
    for (int i = 0; i < count; ++i) CopyBox(boxes[i], buffer->pixels);
  }
  buffer->stale_count = 0;
  buffer->stale_whole = false;
  for (Buffer& other : s.buffers) {
    if (&other != buffer) MarkStale(other, boxes, count);
  }
  wl_surface_attach(s.surface_on_queue, buffer->buffer, 0, 0);
  const bool by_buffer =
      wl_proxy_get_version(reinterpret_cast<wl_proxy*>(s.sdl_surface)) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION;
  for (int i = 0; i < count; ++i) {
    // At scale 1 the surface's coordinates are the buffer's.
    (by_buffer ? wl_surface_damage_buffer : wl_surface_damage)(s.surface_on_queue, boxes[i].x, boxes[i].y, boxes[i].w,
                                                               boxes[i].h);
  }
  buffer->busy = true;
  Commit(true);
}

const char* WaylandVblankSource() {
  return wayland == nullptr || wayland->never_answered ? nullptr : "Wayland frame callbacks";
}

Vblank WaitForWaylandFrame(std::int64_t deadline_ns) {
  Surface& s = *wayland;
  if (s.never_answered) return Vblank{Vblank::kFailed, 0};
  // A frame that changed nothing committed nothing: ask for the callback on its own.
  if (s.frame == nullptr) Commit(false);
  s.frame_done = false;
  s.presented_fresh = false;
  const std::int64_t answered_before_ns = s.answered_at_ns;
  while (true) {
    const std::int64_t now = MonotonicNowNs();
    if (s.frame_done) {
      // A compositor that was idle answers at once, then goes on on its own clock: an answer
      // within half a period of the one before is no blank.
      if (answered_before_ns == 0 || now - answered_before_ns >= s.period_ns / 2) break;
      s.frame_done = false;
      Commit(false);
    }
    if (now >= deadline_ns) {
      JudgeSilence(now);
      return Vblank{s.never_answered ? Vblank::kFailed : Vblank::kTimedOut, 0};
    }
    if (!Dispatch(deadline_ns)) return Vblank{Vblank::kFailed, 0};
  }
  // The callback is answered as the compositor shows a frame; the frame before this one was
  // presented at that blank.
  return Vblank{Vblank::kBlank, s.presented_fresh ? s.presented_ns : 0};
}

bool WaylandSurfaceHidden() { return wayland != nullptr && wayland->hidden; }

void PumpWaylandFrames(bool focused) {
  Surface& s = *wayland;
  // SDL's pump has just read the socket: what came for this queue waits in it.
  wl_display_dispatch_queue_pending(s.display, s.queue);
  const std::int64_t now = MonotonicNowNs();
  // Unfocused, the game holds anyway and shows nothing: its callbacks are judged from the focus.
  if (!focused) {
    s.waiting_since_ns = now;
    return;
  }
  JudgeSilence(now);
}
