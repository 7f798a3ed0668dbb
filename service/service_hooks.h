// The service's engine hooks publish the run's progress in the status record
// and stop the run once its idle word is set.
#pragma once

#include <windows.h>

#include "defrag_job.h"

// The 0% text of the pass the job runs after `stage` ended, or nullptr when
// no text follows (the pass options are those RunJob left in the job).
const WCHAR* NextPassText(INT32 stage, const DefragJob* job);

// The progress text of a stage (1, 2, 5, 6, 7); nullptr for the others.
const WCHAR* ProgressText(INT32 stage);
