// The engine's entry for one path of a job: RunJob prepares and measures the
// volume that holds the path, decides which passes apply, and RunPasses runs
// the analysis and the passes in their fixed order.
#pragma once

#include "defrag_job.h"

// Runs job->path. Afterwards the statistics, the tree and the special files
// describe the path (until ReleaseJobData mode 0), the volume is closed, and
// the pass options that do not apply to the path are cleared in the job: for
// anything but a drive root the directory, system and fill-gaps passes, for
// every path but the root of the Windows drive the fast-area pass. There is
// no result: job->runOutcome tells the host what happened. When the volume
// cannot be found, opened or measured (its cluster count unknown), it is
// kRunVolumeUnavailable, and no pass and no hook has run. A failed
// free-space query leaves volumeBytes, freeBytes and bytesPerCluster at 0
// and the run goes on. When the analysis finds the volume damaged (its run
// lists and its bitmap disagree), it is kRunVolumeDamaged: the volume was
// analysed only. When the volume fails a write during a move, it is
// kRunVolumeFailed and the stop flag is set: no later move or pass is made.
void RunJob(DefragJob* job);

// The pass dispatch, with job->volume open: every pass of the pass table
// that is enabled for the job (PassIsEnabled), in table order, each followed
// by the end of its stage. Analyse-only: the analysis and stage 0. Otherwise
// the defragment pass (which analyses first) and stage 1; then, for drive
// roots only and each when its option is 1, the directory pass (stage 2),
// the system pass (stage 5), the fast-area pass (stage 7) and the fill-gaps
// pass (stage 6). A stopped job still enters every enabled pass, which
// returns at once, and ends its stage. On a volume the analysis found
// damaged, only stage 0 runs and ends. Once the volume has failed a write
// (kRunVolumeFailed), the pass it failed in does not end its stage and no
// later pass is entered.
void RunPasses(DefragJob* job);

// 1 when path is taken for a drive root: it has one to three characters
// ("C:\", "C:/", "C:"); 0 for anything longer (a folder or a file) and for
// an empty path.
INT32 IsDriveRootPath(const WCHAR* path);
