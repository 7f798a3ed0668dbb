// The service's side of the shared status record (AutoDefragStatus in a
// named mapping, guarded by a named mutex): creating it, taking its mutex
// with a bounded wait, and publishing status lines.
#pragma once

#include <windows.h>

#include "auto_defrag_status.h"

// How long the service waits for the status mutex. Other programs of the
// machine (the tray program runs with a user's rights) may hold it; a bound
// keeps one of them from freezing a run.
inline constexpr DWORD kStatusWaitMilliseconds = 5000;

inline constexpr WCHAR kStatusInactive[] = u"Inactive...";

// Creates (or joins) the mapping, maps its view, writes the initial values
// (idle 1, running 0, quitTray 0, "Inactive...") and creates the mutex.
// Answers 0 when the mapping, its view or the mutex cannot be had, also when
// an existing mapping of that name is smaller than the record (a squatter's
// object; the service then runs no schedule).
INT32 CreateStatusRecord();

// The record's view; nullptr before CreateStatusRecord succeeded.
AutoDefragStatus* StatusRecord();

// Takes the status mutex (an abandoned mutex counts as taken). Answers 1 when
// taken, 0 when not within kStatusWaitMilliseconds or there is no record.
INT32 LockStatusRecord();
void UnlockStatusRecord();

// Formats a status line ("%s", "%I64u", "%%") and copies it into the record
// under the mutex. A line longer than 1023 code units, or a mutex not taken
// in time, leaves the previous text.
void SetStatusText(const WCHAR* format, ...);

// Puts the record back to no run at all (idle 1, running 0, "Inactive...")
// under the mutex, or without it when the mutex is not taken in time: a
// record left busy would refuse every other program until the next start.
void ResetStatusRecord();
