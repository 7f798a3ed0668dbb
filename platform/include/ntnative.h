// The NT native interface of the platform layer, for the boot-time program,
// which runs before the Win32 subsystem: one include, as ntdll's callers
// have. It shares the Win32 types; each header below holds one area.
#pragma once

#include "win/types.h"
#include "win/errors.h"
#include "win/files.h"
#include "win/ioctl.h"
#include "win/registry.h"
#include "win/system.h"
#include "nt/status.h"
#include "nt/objects.h"
#include "nt/files.h"
#include "nt/keys.h"
#include "nt/system.h"
