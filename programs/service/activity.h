// Whether the user is away: the processor load without the service's own
// work, the screen saver's and (up to 5 points) the System process's, and
// whether a screen saver runs.
#pragma once

#include <windows.h>

#include <string>

// One sample of the times the load is made of, in 100-ns units.
struct LoadSample {
  ULONGLONG excluded = 0;  // idle + own kernel and user (+ the screen saver's)
  ULONGLONG total = 0;     // system kernel + system user (kernel includes idle)
  ULONGLONG system = 0;    // the System process's kernel + user
};

// The load in percent between two samples: 100 - 100 x Δexcluded / Δtotal
// (100 when Δtotal is 0), less the System process's share of Δtotal, at
// most 5 points. Differences in double precision; the result may be below
// 0, and is not a number when Δtotal is 0 and the System process did no work.
double LoadBetween(const LoadSample& first, const LoadSample& second);

// Takes a sample; either process handle may be nullptr (it adds nothing).
LoadSample TakeLoadSample(HANDLE systemProcess, HANDLE screenSaver);

// The load over an interval of the machine's time; blocks for it.
double GetCpuLoad(DWORD milliseconds);

// True when the executable name ends in "scr" (the last three characters,
// letters compared without case; shorter names never).
bool IsScreenSaverName(const WCHAR* name);

// 1 when a process of the machine is a screen saver; 0 when none is, or the
// snapshot cannot be taken.
INT32 IsScreenSaverRunning();

// The first screen-saver process (full access) and the "System" process
// (query access); nullptr when none or it cannot be opened.
HANDLE OpenScreenSaverProcess();
HANDLE OpenSystemProcess();
