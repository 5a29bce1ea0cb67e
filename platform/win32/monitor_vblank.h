// The vertical blank of the monitor that holds the window, through D3DKMT, and that monitor's
// exact refresh period.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

class MonitorVblank {
 public:
  // Looks the wait up in gdi32, which lacks it on some systems (Wine 8).
  void Load();
  // Follows the monitor that holds `window`: where that is another one than before (or the
  // first), its wait and its period are looked up anew.
  void Follow(HWND window);
  // The next Follow looks everything up again, as after a display change.
  void Forget();
  void Close();

  // The wait for the followed monitor's blank can be tried.
  bool opened() const { return opened_; }
  // The followed monitor's refresh period, 0 where the system does not tell it.
  std::int64_t period_ns() const { return period_ns_; }
  // Waits for the followed monitor's next blank; false when the wait failed.
  bool Wait() const;

 private:
  // D3DKMT's, which MinGW declares nowhere.
  using Handle = UINT;
  struct OpenAdapterFromHdc {
    HDC dc;
    Handle adapter;
    LUID adapter_luid;
    UINT source_id;
  };
  struct WaitForVerticalBlankEvent {
    Handle adapter;
    Handle device;
    UINT source_id;
  };
  struct CloseAdapter {
    Handle adapter;
  };
  using OpenFunction = LONG(APIENTRY*)(OpenAdapterFromHdc*);
  using WaitFunction = LONG(APIENTRY*)(const WaitForVerticalBlankEvent*);
  using CloseFunction = LONG(APIENTRY*)(const CloseAdapter*);

  void Open(const wchar_t* device);

  OpenFunction open_ = nullptr;
  WaitFunction wait_ = nullptr;
  CloseFunction close_ = nullptr;
  HMONITOR monitor_ = nullptr;
  bool opened_ = false;
  Handle adapter_ = 0;
  UINT source_id_ = 0;
  std::int64_t period_ns_ = 0;
};
