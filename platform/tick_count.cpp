// GetTickCount and GetTickCount64: milliseconds of the monotonic clock, which
// starts at boot and never steps back when the wall clock is set, times the
// machine's time scale (it stays monotonic while the scale stays).

#include <time.h>

#include "time_scale.h"
#include "win/sync.h"

ULONGLONG GetTickCount64() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  ULONGLONG host = static_cast<ULONGLONG>(now.tv_sec) * 1000u + static_cast<ULONGLONG>(now.tv_nsec) / 1000000u;
  return host * static_cast<ULONGLONG>(quarn::TimeScale());
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }
