// The worker: the service's one thread that runs the engine. It takes due
// entries from the queue, newest first, and runs each on its drives.
#pragma once

#include <windows.h>

#include <string>

#include "defrag_job.h"

inline constexpr DWORD kWorkerIdleMilliseconds = 5000;
inline constexpr WCHAR kReportCaption[] = u"- Automatic Defrag Report";

// Runs one entry: the pre-run check, the record's options, one watcher, the
// engine on each drive with a report section for each unstopped one, and the
// run date once a drive ran to its end. Answers 1 when the entry ran, 0
// when it was dropped (the check refused, the status mutex was not had, or
// the service is stopping).
INT32 RunScheduleEntry(const std::u16string& name);

// The thread procedure; never returns.
DWORD WINAPI AutoDefragWorker(LPVOID);

// Stops the run in progress, if any, and lets no further run start: the
// service is stopping.
void StopWorkerRuns();
