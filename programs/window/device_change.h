// Device-change notices. Windows tells its top-level windows when a volume
// arrives or goes (WM_DEVICECHANGE); on the machine a drive arrives or goes
// when machine.ini's drive map changes, which the watcher looks for once a
// second and reports with the notice Windows would send.
#pragma once

#include <functional>
#include <vector>

#include <wx/timer.h>

#include "wx_platform.h"

inline constexpr UINT DBT_DEVICEARRIVAL = 0x8000;
inline constexpr UINT DBT_DEVICEREMOVECOMPLETE = 0x8004;

// The notices for a change of the drive letters from before to after
// (GetLogicalDrives masks): a removal when a letter went, an arrival when one
// came, in that order; none when nothing changed.
std::vector<UINT> DeviceChangeNotices(DWORD before, DWORD after);

class DeviceChangeWatcher {
 public:
  // notify runs on the window thread with each notice.
  explicit DeviceChangeWatcher(std::function<void(UINT notice)> notify);
  ~DeviceChangeWatcher();

  // Compares the drives with the last look and sends the notices (the
  // timer calls it every second).
  void Check();

 private:
  std::function<void(UINT)> notify_;
  DWORD drives_;
  wxTimer timer_;
};
