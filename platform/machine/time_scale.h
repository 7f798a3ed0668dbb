// The machine's time scale (machine.ini [time] scale): its clock, tick count,
// Sleep and wait limits run that many times faster than the host's.
#pragma once

#include <cstdint>

#include "win/types.h"

namespace quarn {

// The scale of the current machine: 1 without a machine, without the setting
// or with a machine.ini that cannot be read. Leaves the last error alone.
int TimeScale();

// The host milliseconds that `machine_ms` of the machine's time take:
// INFINITE stays, 0 stays, anything else is divided by the scale and
// rounded up (so a short wait never becomes a poll).
DWORD HostMilliseconds(DWORD machine_ms);

}  // namespace quarn
