// The page as the game's window: its canvas, the document's keys, the holds a page has (hidden,
// not focused), the screen wake lock, and the browser's animation frames as the vertical blank.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include "backend.h"
#include "glyph_table.h"
#include "held_keys.h"

namespace {

struct Page {
  bool open = false;
  // As the page's events last told.
  bool hidden = false;
  bool focused = false;
  HeldKeys keys;
};

Page page;
// The boxes shown, as the canvas takes pixels: R, G, B, A bytes. Zero until used: in .bss.
std::uint8_t box_pixels[kAreaWidth * kAreaHeight * 4];

// Wake-lock news the page gives the log, in the order Module.wakeLockNews holds them.
enum WakeLockNews { kWakeLockHeld = 1, kWakeLockReleased = 2, kWakeLockRefused = 3, kWakeLockNotOffered = 4 };

// The JavaScript pieces keep their own layout.
// clang-format off
EM_JS(void, OpenCanvas, (), {
  const canvas = document.getElementById('screen');
  Module.screen = canvas.getContext('2d', {alpha: false});
  Module.screen.fillStyle = '#000';
  Module.screen.fillRect(0, 0, canvas.width, canvas.height);
  Module.wakeLockNews = [];
  Module.wakeHold = null;
});

EM_JS(double, DevicePixelRatio, (), { return window.devicePixelRatio; });

// Shows the canvas in front, and keeps the screen awake while the page shows, where the browser
// lets a page do that.
EM_JS(void, ShowCanvas, (), {
  document.getElementById('screen').hidden = false;
  window.focus();
  if (!('wakeLock' in navigator)) {
    Module.wakeLockNews.push(4);
    return;
  }
  Module.takeWakeLock = () => {
    if (document.visibilityState !== 'visible' || Module.wakeLock) return;
    navigator.wakeLock.request('screen').then(lock => {
      Module.wakeLock = lock;
      Module.wakeLockNews.push(1);
      lock.addEventListener('release', () => {
        Module.wakeLock = null;
        Module.wakeLockNews.push(2);
      });
    }, () => Module.wakeLockNews.push(3));
  };
  // The browser lets the lock go while the page is hidden.
  document.addEventListener('visibilitychange', Module.takeWakeLock);
  Module.takeWakeLock();
});

EM_JS(void, HideCanvas, (), {
  document.getElementById('screen').hidden = true;
  if (Module.takeWakeLock) document.removeEventListener('visibilitychange', Module.takeWakeLock);
  Module.takeWakeLock = null;
  if (Module.wakeLock) Module.wakeLock.release();
});

EM_JS(int, TakeWakeLockNews, (), {
  return Module.wakeLockNews.length > 0 ? Module.wakeLockNews.shift() : 0;
});

EM_JS(bool, PageHasFocus, (), { return document.hasFocus(); });

EM_JS(void, PutBox, (const std::uint8_t* pixels, int x, int y, int w, int h), {
  Module.screen.putImageData(new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, w * h * 4), w, h), x, y);
});

// The next animation frame's time on the performance clock in ms, or -1 once EndFrameWait is
// called.
EM_ASYNC_JS(double, NextAnimationFrame, (), {
  const time = await new Promise(resolve => {
    const frame = requestAnimationFrame(resolve);
    Module.endFrameWait = () => {
      cancelAnimationFrame(frame);
      resolve(-1);
    };
  });
  Module.endFrameWait = null;
  return time;
});

EM_JS(void, EndFrameWait, (), {
  if (Module.endFrameWait) Module.endFrameWait();
});

// Returns after `timeout_ms`, or sooner once WakeHeldGame is called.
EM_ASYNC_JS(void, WaitForWake, (double timeout_ms), {
  await new Promise(resolve => {
    const timer = setTimeout(resolve, timeout_ms);
    Module.wakeHold = () => {
      clearTimeout(timer);
      resolve();
    };
  });
  Module.wakeHold = null;
});

EM_JS(void, WakeHeldGame, (), {
  if (Module.wakeHold) Module.wakeHold();
});
// clang-format on

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* event, void*) {
  return page.keys.Down(event->key, event->code, event->repeat != 0);
}

EM_BOOL OnKeyUp(int, const EmscriptenKeyboardEvent* event, void*) { return page.keys.Up(event->code); }

EM_BOOL OnBlur(int, const EmscriptenFocusEvent*, void*) {
  page.focused = false;
  page.keys.ReleaseAll();
  WakeHeldGame();
  return EM_FALSE;
}

EM_BOOL OnFocus(int, const EmscriptenFocusEvent*, void*) {
  page.focused = true;
  WakeHeldGame();
  return EM_FALSE;
}

EM_BOOL OnVisibilityChange(int, const EmscriptenVisibilityChangeEvent* event, void*) {
  page.hidden = event->hidden != 0;
  // A hidden page gets no animation frames.
  if (page.hidden) EndFrameWait();
  WakeHeldGame();
  return EM_FALSE;
}

void ListenToPage(bool listen) {
  const char* document = EMSCRIPTEN_EVENT_TARGET_DOCUMENT;
  const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  emscripten_set_keydown_callback(document, nullptr, EM_TRUE, listen ? OnKeyDown : nullptr);
  emscripten_set_keyup_callback(document, nullptr, EM_TRUE, listen ? OnKeyUp : nullptr);
  emscripten_set_blur_callback(window, nullptr, EM_TRUE, listen ? OnBlur : nullptr);
  emscripten_set_focus_callback(window, nullptr, EM_TRUE, listen ? OnFocus : nullptr);
  emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, listen ? OnVisibilityChange : nullptr);
}

void LogWakeLockNews() {
  for (int news = TakeWakeLockNews(); news != 0; news = TakeWakeLockNews()) {
    switch (news) {
      case kWakeLockHeld:
        LogLine("screen wake lock: held");
        break;
      case kWakeLockReleased:
        LogLine("screen wake lock: let go by the browser");
        break;
      case kWakeLockRefused:
        LogLine("screen wake lock: refused by the browser");
        break;
      default:
        LogLine("screen wake lock: not offered by this browser; the screen saver may start");
        break;
    }
  }
}

}  // namespace

StartFailure OpenWindow(std::string&) {
  OpenCanvas();
  EmscriptenVisibilityChangeEvent visibility;
  page.hidden = emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS && visibility.hidden;
  page.focused = PageHasFocus();
  ListenToPage(true);
  page.open = true;
  LogLine("window: a 640x480 canvas of 640x480 CSS pixels, device pixel ratio %.2f%s", DevicePixelRatio(),
          DevicePixelRatio() == 1.0 ? "" : ", scaled pixelated");
  LogLine("keys: the document's keydown and keyup, letters by the character typed");
  LogLine("glyphs: a table of %s, %d sizes", kGlyphSource, kGlyphFaceCount);
  return StartFailure::kNone;
}

void ShowWindow() { ShowCanvas(); }

void CloseWindow() {
  if (!page.open) return;
  ListenToPage(false);
  HideCanvas();
  page.keys.ReleaseAll();
  page.open = false;
}

void PumpEvents() {
  NoteHold(HoldCause::kMinimized, page.hidden);
  NoteHold(HoldCause::kInactive, !page.focused);
  LogWakeLockNews();
}

void WaitForEvents(int timeout_ms) {
  WaitForWake(timeout_ms);
  PumpEvents();
}

void ReadKeys(std::uint8_t keys[256]) { page.keys.Read(keys); }

void ShowBoxes(const Box* boxes, int count) {
  const std::uint32_t* surface = BackSurface();
  for (int i = 0; i < count; ++i) {
    const Box& box = boxes[i];
    std::uint8_t* out = box_pixels;
    for (int y = box.y; y < box.y + box.h; ++y) {
      const std::uint32_t* row = surface + static_cast<std::ptrdiff_t>(y) * kAreaWidth;
      for (int x = box.x; x < box.x + box.w; ++x) {
        *out++ = static_cast<std::uint8_t>(row[x] >> 16);
        *out++ = static_cast<std::uint8_t>(row[x] >> 8);
        *out++ = static_cast<std::uint8_t>(row[x]);
        *out++ = 255;
      }
    }
    PutBox(box_pixels, box.x, box.y, box.w, box.h);
  }
}

// The browser tells a page no refresh rate; its animation frames keep to the display's.
std::int64_t RefreshPeriodNs() { return 0; }

const char* VblankSource() { return "requestAnimationFrame"; }

// A page's picture goes out only at an animation frame, so a timer could end the wait no sooner
// than a frame that the page's busy thread holds up: the wait ends at the frame, or at once when
// the page is hidden, where frames stop (it may have been hidden in a sleep before this wait).
Vblank WaitForVblank(std::int64_t) {
  const double frame_ms = page.hidden ? -1 : NextAnimationFrame();
  if (frame_ms < 0) return Vblank{Vblank::kTimedOut, 0};
  return Vblank{Vblank::kBlank, static_cast<std::int64_t>(frame_ms * 1e6)};
}
