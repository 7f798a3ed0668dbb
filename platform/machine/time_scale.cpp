/*
 * Reads the time scale from the machine's configuration and turns machine waits into host waits by
 * dividing by it.
 */
#include "machine/time_scale.h"

#include "quarn/machine_config.h"
#include "win/errors.h"

namespace quarn {

int TimeScale() {
  // MachineIfPresent may change the last error, so the last error is saved and restored around it.
  DWORD last_error = GetLastError();
  std::shared_ptr<const MachineConfig> machine;
  bool usable = MachineIfPresent(&machine);
  SetLastError(last_error);
  return usable && machine ? machine->time_scale : 1;
}

DWORD HostMilliseconds(DWORD machine_ms) {
  if (machine_ms == 0 || machine_ms == INFINITE) return machine_ms;
  DWORD scale = static_cast<DWORD>(TimeScale());
  // Rounds up: with scale 4, 10 machine ms become (10+3)/4 = 3 host ms, and 1 ms becomes 1 rather
  // than 0.
  return scale <= 1 ? machine_ms : (machine_ms + scale - 1) / scale;
}

}  // namespace quarn
