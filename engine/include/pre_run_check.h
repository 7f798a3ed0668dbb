// The check every host makes before it works: battery, the service's
// battery rule, the installation values, other defragmenters and a busy
// service. Each test folds its own failures into its answer.
#pragma once

#include <windows.h>

// Reason codes of CheckCanRun, tested in this order.
inline constexpr INT32 kRunAllowed = 0;
inline constexpr INT32 kRunBatteryLow = 4;
inline constexpr INT32 kRunNoBatteryRun = 5;
inline constexpr INT32 kRunInstallationCorrupt = 6;
inline constexpr INT32 kRunOtherDefragRunning = 3;

// The first reason that applies, or 0 to go on. ignored is not used (every
// caller passes 0); serviceMode 1 (only the service) also applies the
// NoBatteryRun rule.
INT32 CheckCanRun(INT32 ignored, INT32 serviceMode);

// 1 on battery (the AC line not reported online) with the battery flag
// exactly low or critical; 0 otherwise and when the status cannot be read.
INT32 IsBatteryLow();

// 1 when the AC line is reported offline and AutoDefrag\NoBatteryRun is "1".
INT32 IsNoBatteryRunSet();

// 0 when Path or WindowsDirectory of the settings key is empty, else 1.
INT32 IsInstallationValid();

// 1 when another copy of this program, another program of the suite that
// defragments, or the Windows defragmenter runs, or when the service's status
// record says an automatic run is in progress; also 1 when the process list
// cannot be taken or lacks this process.
INT32 IsOtherDefragRunning();
