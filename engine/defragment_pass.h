// The defragment pass, stage 1 of every defragmenting run: it analyses the
// target, then visits the fragmented files and directories in ascending
// first-cluster order and makes each contiguous by moving it whole into a
// free run that holds it; a file larger than every free run has its pieces
// gathered into the largest runs instead (not in low-priority mode). Where
// the job's policy lets the MFT move, the pass ends with DefragmentMft.
#pragma once

#include <windows.h>

#include "defrag_job.h"

// Runs the analysis (and ends stage 0), then the pass over job->fileTree on
// job->volume. Files that cannot be opened or moved are left as they are and
// the pass goes on; no free cluster outside the front zones ends it early,
// without the MFT step.
// A volume the analysis found damaged (runOutcome kRunVolumeDamaged) is
// analysed only: nothing moves. The caller ends stage 1 unless so. Answers 0
// when the analysis left the tree empty, else 1 (also after a stop, an early
// end or a damaged volume).
INT32 DefragmentPass(DefragJob* job);
