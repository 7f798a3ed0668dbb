// The machine's processes by executable name, for the tray program.
#pragma once

#include <windows.h>

// 1 when a process with this executable name ("QuarnADT.exe", letters
// compared without case) exists; 0 otherwise and when no process snapshot
// can be taken.
INT32 IsProgramRunning(const WCHAR* executable);

// Posts WM_CLOSE to every top-level window of the first process with this
// executable name (the tray program ends itself on it). Answers 1, also when
// no process matches; 0 only when no process snapshot can be taken.
INT32 CloseProgram(const WCHAR* executable);

// The window enumeration callback of CloseProgram: posts WM_CLOSE (no
// parameters) to the window when its process id is processId. Always
// continues the enumeration.
BOOL CALLBACK CloseProgramWindow(HWND window, LPARAM processId);
