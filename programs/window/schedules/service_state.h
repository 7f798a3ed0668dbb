// The automatic defragmentation service as the machine's service manager
// knows it: its start type and whether it runs. Each call opens the manager
// and the service with full access and closes both before it answers.
#pragma once

#include <windows.h>

// 1 when the start type was changed to SERVICE_AUTO_START (automatic 1) or
// SERVICE_DISABLED (any other value); 0 when the manager or the service
// cannot be opened or the change fails.
INT32 SetServiceStartType(const WCHAR* name, INT32 automatic);
// 1 when the configured start type is SERVICE_AUTO_START, else 0 (also on
// any failure).
INT32 IsServiceAutoStart(const WCHAR* name);
// 1 when the service's current state is SERVICE_RUNNING, else 0 (also on any
// failure).
INT32 IsServiceRunning(const WCHAR* name);
