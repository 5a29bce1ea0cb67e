/*
 * Keeps an open adapter handle and a refresh period for the monitor a window is on. Load finds the
 * gdi32 entry points and has to run before Follow, which opens the adapter only when they were all
 * found. The period is looked up either way, so it can be known where the wait is not available.
 * Wait relies on the handle and source id that Open stored.
 */
#include "monitor_vblank.h"

#include <cwchar>
#include <vector>

#include "backend.h"
#include "refresh_period.h"

namespace {

// The refresh period of the display called `device` ("\\.\DISPLAY1"): exact from the display
// configuration, else the whole hertz of its mode, else 0.
std::int64_t DisplayRefreshPeriodNs(const wchar_t* device) {
  UINT32 path_count = 0;
  UINT32 mode_count = 0;
  if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &path_count, &mode_count) == ERROR_SUCCESS) {
    std::vector<DISPLAYCONFIG_PATH_INFO> paths(path_count);
    std::vector<DISPLAYCONFIG_MODE_INFO> modes(mode_count);
    // The query writes back how many entries it filled, so the loop below goes by path_count and
    // not by the vector's size.
    if (QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &path_count, paths.data(), &mode_count, modes.data(), nullptr) ==
        ERROR_SUCCESS) {
      for (UINT32 i = 0; i < path_count; ++i) {
        DISPLAYCONFIG_SOURCE_DEVICE_NAME source{};
        source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
        source.header.size = sizeof source;
        source.header.adapterId = paths[i].sourceInfo.adapterId;
        source.header.id = paths[i].sourceInfo.id;
        if (DisplayConfigGetDeviceInfo(&source.header) != ERROR_SUCCESS) continue;
        // Paths name their source by adapter and id; only its GDI name can be compared with the
        // monitor's.
        if (std::wcscmp(source.viewGdiDeviceName, device) != 0) continue;
        const DISPLAYCONFIG_RATIONAL rate = paths[i].targetInfo.refreshRate;
        const std::int64_t period_ns = PeriodOfRateNs(rate.Numerator, rate.Denominator);
        // The right display was found but its rate is unknown, so the search ends and the display
        // mode below is asked instead.
        if (period_ns == 0) break;
        LogLine("monitor's refresh rate: %.3f Hz (%u/%u, from the display configuration)",
                static_cast<double>(rate.Numerator) / rate.Denominator, rate.Numerator, rate.Denominator);
        return period_ns;
      }
    }
  }
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  // 0 and 1 stand for the hardware's default rate.
  if (!EnumDisplaySettingsW(device, ENUM_CURRENT_SETTINGS, &mode) || mode.dmDisplayFrequency <= 1) return 0;
  LogLine("monitor's refresh rate: %lu Hz (from its display mode)", mode.dmDisplayFrequency);
  // Whole hertz only: 60 gives 16,666,666 ns, while an exact 60000/1001 above gives 16,683,333 ns.
  return 1'000'000'000 / mode.dmDisplayFrequency;
}

}  // namespace

void MonitorVblank::Load() {
  // Looked up, not imported: Wine 8's gdi32 lacks the wait, and an import of it would keep the
  // exe from starting.
  const HMODULE gdi32 = GetModuleHandleW(L"gdi32.dll");
  if (gdi32 == nullptr) return;
  open_ = reinterpret_cast<OpenFunction>(reinterpret_cast<void*>(GetProcAddress(gdi32, "D3DKMTOpenAdapterFromHdc")));
  wait_ =
      reinterpret_cast<WaitFunction>(reinterpret_cast<void*>(GetProcAddress(gdi32, "D3DKMTWaitForVerticalBlankEvent")));
  close_ = reinterpret_cast<CloseFunction>(reinterpret_cast<void*>(GetProcAddress(gdi32, "D3DKMTCloseAdapter")));
  if (open_ != nullptr && wait_ != nullptr && close_ != nullptr) return;
  // Follow tests wait_ alone, so clearing it keeps Open from calling a missing entry point.
  wait_ = nullptr;
  LogLine("vertical blank: gdi32 has no D3DKMTWaitForVerticalBlankEvent");
}

void MonitorVblank::Follow(HWND window) {
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  // Nothing is looked up while the window stays on one monitor, so this can be called often.
  if (monitor == monitor_) return;
  // Must come before Open, which overwrites adapter_ and would leak the previous monitor's handle.
  Close();
  monitor_ = monitor;
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) std::wcscpy(info.szDevice, L"DISPLAY");
  char device[64] = "?";
  WideCharToMultiByte(CP_UTF8, 0, info.szDevice, -1, device, sizeof device, nullptr, nullptr);
  LogLine("monitor: %s", device);
  if (wait_ != nullptr) Open(info.szDevice);
  period_ns_ = DisplayRefreshPeriodNs(info.szDevice);
}

void MonitorVblank::Open(const wchar_t* device) {
  HDC dc = CreateDCW(device, device, nullptr, nullptr);
  OpenAdapterFromHdc open{};
  open.dc = dc;
  const LONG status = dc != nullptr ? open_(&open) : -1;
  // The DC only serves to identify the adapter; the handle stays valid without it.
  if (dc != nullptr) DeleteDC(dc);
  opened_ = status == 0;
  adapter_ = open.adapter;
  source_id_ = open.source_id;
  if (!opened_) {
    LogLine("vertical blank: cannot open the monitor's adapter (status 0x%08lx)", static_cast<unsigned long>(status));
  }
}

void MonitorVblank::Forget() {
  Close();
  // A null monitor makes the next Follow see a change even on the same screen. period_ns_ keeps
  // its old value until then.
  monitor_ = nullptr;
}

void MonitorVblank::Close() {
  // Makes repeated calls harmless. monitor_ stays set, so after Close alone Follow does not reopen
  // the same monitor; Forget is needed for that.
  if (!opened_) return;
  const CloseAdapter close{adapter_};
  close_(&close);
  opened_ = false;
}

// Call only while opened() is true, since wait_ may be null otherwise. It blocks the calling
// thread and takes no timeout.
bool MonitorVblank::Wait() const {
  const WaitForVerticalBlankEvent wait{adapter_, 0, source_id_};
  return wait_(&wait) == 0;
}
