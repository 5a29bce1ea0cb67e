// The picture: boxes of the shared back surface sent straight to the window's DC, and the
// vertical blank and refresh period of the monitor the window is on.
#include <cstdint>

#include "backend.h"
#include "monitor_vblank.h"
#include "win32_backend.h"

namespace {

struct Picture {
  HWND window = nullptr;
  MonitorVblank vblank;
  bool show_failure_logged = false;
};

Picture picture;

// Sends `count` boxes of the back surface to `dc`. Each goes as a DIB of the box's own rows, so
// that the source rectangle is the DIB's height whichever way up the system counts rows.
void SendBoxes(HDC dc, const Box* boxes, int count) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kAreaWidth;
  info.bmiHeader.biPlanes = 1;
  // 0x00RRGGBB is the 32-bit DIB's pixel: blue in the low byte.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  for (int i = 0; i < count; ++i) {
    const Box& box = boxes[i];
    if (box.w <= 0 || box.h <= 0) continue;
    info.bmiHeader.biHeight = -box.h;  // top-down
    const std::uint32_t* rows = BackSurface() + static_cast<std::ptrdiff_t>(box.y) * kAreaWidth;
    if (SetDIBitsToDevice(dc, box.x, box.y, static_cast<DWORD>(box.w), static_cast<DWORD>(box.h), box.x, 0, 0,
                          static_cast<UINT>(box.h), rows, &info, DIB_RGB_COLORS) == 0 &&
        !picture.show_failure_logged) {
      LogWin32Error("SetDIBitsToDevice");
      picture.show_failure_logged = true;
    }
  }
}

// The window may have moved to another monitor since the last look.
MonitorVblank& Monitor() {
  picture.vblank.Follow(picture.window);
  return picture.vblank;
}

}  // namespace

void OpenPicture(HWND window) {
  picture.window = window;
  picture.show_failure_logged = false;
  picture.vblank.Load();
}

void ClosePicture() {
  picture.vblank.Forget();
  picture.window = nullptr;
}

void ForgetMonitor() { picture.vblank.Forget(); }

void PaintWindow(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (dc != nullptr) {
    RECT area{0, 0, kAreaWidth, kAreaHeight};
    IntersectRect(&area, &area, &paint.rcPaint);
    const Box box{area.left, area.top, area.right - area.left, area.bottom - area.top};
    SendBoxes(dc, &box, 1);
  }
  EndPaint(window, &paint);
}

void ShowBoxes(const Box* boxes, int count) {
  HDC dc = GetDC(picture.window);
  if (dc == nullptr) {
    LogWin32Error("GetDC");
    return;
  }
  SendBoxes(dc, boxes, count);
  ReleaseDC(picture.window, dc);
}

std::int64_t RefreshPeriodNs() { return Monitor().period_ns(); }

const char* VblankSource() { return Monitor().opened() ? "D3DKMT, the window's monitor" : nullptr; }

Vblank WaitForVblank(std::int64_t deadline_ns) {
  Vblank blank;
  MonitorVblank& monitor = Monitor();
  if (!monitor.opened() || !monitor.Wait()) return blank;
  // The wait has no timeout of its own: one that came back past the deadline was late.
  blank.outcome = MonotonicNowNs() > deadline_ns ? Vblank::kTimedOut : Vblank::kBlank;
  return blank;
}
