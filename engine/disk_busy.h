// The low-priority mode: whether the physical disk under the volume is busy,
// and the wait while it is.
#pragma once

#include <windows.h>

#include "defrag_job.h"
#include "file_model.h"

// 1 when the physical disk under job->volume reports queued requests; 0 when
// it is idle or any of the queries fails.
INT32 IsDiskBusy(DefragJob* job);

// The low-priority wait: in low-priority mode, sleeps 100 ms at a time while
// the disk is busy. It ends as soon as the disk is idle, the query fails or
// the job is stopped.
void WaitWhileDiskBusy(DefragJob* job);
