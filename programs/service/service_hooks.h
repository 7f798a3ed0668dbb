// The service's engine hooks publish the run's progress in the status record
// and stop the run once its idle word is set. The passes and their names are
// the engine's pass table.
#pragma once

#include <windows.h>

#include <string>

#include "defrag_job.h"

// The line published while the pass of `stage` runs, "(C:) Defragmenting...
// 42%" for the job's path; empty for a stage whose pass shows no name (the
// analysis, the system pass's two counted steps, any other number).
std::u16string ProgressStatus(INT32 stage, ULONGLONG percent, const DefragJob* job);

// The 0% line of the pass the job runs after `stage` ended; empty when no
// pass follows (the pass options are those RunJob left in the job).
std::u16string NextPassStatus(INT32 stage, const DefragJob* job);
