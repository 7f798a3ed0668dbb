// The operations the engine runs over: the Win32 ones until a host installs
// its own.
#include "engine_io.h"

#include "win32_io.h"

namespace {

const EngineIo* g_io = &Win32EngineIo();

}  // namespace

const EngineIo& Io() { return *g_io; }

void SetEngineIo(const EngineIo* io) { g_io = io != nullptr ? io : &Win32EngineIo(); }
