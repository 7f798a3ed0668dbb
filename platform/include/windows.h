// The Win32 interface of the platform layer: one include for every program,
// as on Windows. Each header below holds one area.
#pragma once

#include "win/types.h"
#include "win/errors.h"
#include "win/handles.h"
#include "win/text.h"
#include "win/crt.h"
#include "win/heap.h"
#include "win/process.h"
#include "win/sync.h"
#include "win/mapping.h"
#include "win/registry.h"
#include "win/system.h"
#include "win/files.h"
#include "win/shell.h"
#include "win/window.h"
#include "win/ioctl.h"
#include "win/services.h"
#include "win/locale.h"
