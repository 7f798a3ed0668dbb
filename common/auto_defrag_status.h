// The service's status record as it lies in the shared mapping: 2060 bytes,
// little-endian, the fields one after the other. Every access happens while
// holding the status mutex (kernel_object_names.h).
#pragma once

#include <cstddef>

#include <windows.h>

inline constexpr DWORD kStatusTextChars = 1024;

struct AutoDefragStatus {
  INT32 quitTray;                   // 1: the tray program ends at its next tick
  WCHAR statusText[kStatusTextChars];  // the service's status line, NUL-terminated
  INT32 idle;                       // 1: no run active, or its stop requested
  INT32 running;                    // 1 while an automatic run is in progress
};

static_assert(sizeof(AutoDefragStatus) == 2060, "status record size");
static_assert(offsetof(AutoDefragStatus, statusText) == 4, "statusText offset");
static_assert(offsetof(AutoDefragStatus, idle) == 2052, "idle offset");
static_assert(offsetof(AutoDefragStatus, running) == 2056, "running offset");
