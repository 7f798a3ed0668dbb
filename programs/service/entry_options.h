// A schedule record's options as the worker hands them to the engine.
#pragma once

#include <windows.h>

#include "defrag_job.h"
#include "schedule_entry.h"

// Reads the record's options into the job and its drives behind the list's
// head, in the record's order. An option is on when its text does not start
// with '0'. Answers 1 when every value it needs was there; 0 when reading
// stopped at a missing value (what was read stays in the job; the drives,
// read last, are then missing).
INT32 ReadEntryOptions(const ScheduleEntry& entry, DefragJob* job, PatternList* head);
