// The Win32 interface of the platform layer: one include for every program,
// as on Windows. Each header below holds one area.
//
// The layer implements only what the programs, the tools and the layer itself
// call. Kept on purpose although no program calls it:
// - GetExitCodeThread (win/sync.h): the one reader of the code a thread ends
//   with, which every thread routine's return and ExitThread (called by the
//   native layer's RtlExitUserThread) set; without it that code would be
//   written and never seen.
// - vswprintf and vfprintf_s (win/crt.h): the va_list forms under swprintf,
//   printf_s and fprintf_s, declared beside them as the run-time declares them.
// - FindWindowW (win/window.h): the one reader of the class and title each
//   window registers under; EnumWindows hands out bare handles.
// - SendMessageW (win/window.h): the one way a handler's result reaches the
//   sender; every handler computes one.
// - CreateDirectoryW (win/files.h): the one way to make a folder on a drive
//   (NTFS, FAT or Linux folder); the tests build their volumes' folders with
//   it, so that the folders are written as each drive writes them.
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
