// The engine's I/O over the Win32 calls.
#pragma once

#include <windows.h>

#include "engine_io.h"

// The operations over the Win32 calls.
const EngineIo& Win32EngineIo();
