// The engine's operations over the native calls, for the boot-time program:
// the same engine runs on them as on the Win32 calls while Windows runs.
#pragma once

#include "engine_io.h"

namespace boottime {

// The record of operations; install it with SetEngineIo before the job's
// full initialisation.
const EngineIo& NativeEngineIo();

}  // namespace boottime
