/*
 * Turns changes of the logical drive mask into device notices; the watcher keeps the last mask and
 * compares each new one with it.
 */
#include "device_change.h"

std::vector<UINT> DeviceChangeNotices(DWORD before, DWORD after) {
  std::vector<UINT> notices;
  // Example: before 0b1100 (C, D), after 0b1010 (B, D): C went and B came, so both notices are
  // sent, the removal first.
  if ((before & ~after) != 0) notices.push_back(DBT_DEVICEREMOVECOMPLETE);
  if ((after & ~before) != 0) notices.push_back(DBT_DEVICEARRIVAL);
  return notices;
}

DeviceChangeWatcher::DeviceChangeWatcher(std::function<void(UINT notice)> notify)
    : notify_(std::move(notify)), drives_(GetLogicalDrives()) {
  timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Check(); });
  timer_.Start(1000);
}

DeviceChangeWatcher::~DeviceChangeWatcher() { timer_.Stop(); }

void DeviceChangeWatcher::Check() {
  const DWORD now = GetLogicalDrives();
  const DWORD before = drives_;
  drives_ = now;
  for (UINT notice : DeviceChangeNotices(before, now)) notify_(notice);
}
