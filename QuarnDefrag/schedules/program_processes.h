// The machine's processes by executable name, for the tray program.
#pragma once

#include <windows.h>

// 1 when a process with this executable name ("QuarnADT.exe", letters
// compared without case) exists; 0 otherwise and when no process snapshot
// can be taken.
INT32 IsProgramRunning(const WCHAR* executable);
