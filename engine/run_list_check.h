// The run lists of the model held against the volume bitmap. A sound volume
// marks every cluster a run uses as in use, and no cluster belongs to two
// runs. A volume where either fails is damaged: a move into a cluster that is
// marked free but holds a file overwrites that file, and moving one of two
// files that share clusters frees clusters the other still holds. Such a
// volume must be checked and repaired before anything is moved on it.
#pragma once

#include "defrag_job.h"

// What CheckRunsAgainstBitmap found.
inline constexpr INT32 kRunsAgreeWithBitmap = 0;
inline constexpr INT32 kRunsOnFreeClusters = 1;   // a run uses clusters the bitmap marks free, or clusters past the volume's end
inline constexpr INT32 kRunsShareClusters = 2;    // two runs use the same cluster
inline constexpr INT32 kRunsNotChecked = 3;       // the bitmap could not be read, or no memory for the runs

// Holds the real runs of every record of job->fileTree that is not deleted
// against the bitmap of job->volume (job->totalClusters set). With
// recordsAreStreams 1 (the model read from the MFT, one record per stream)
// runs that share clusters are damage too; the directory walk makes a record
// per hard link, whose runs are the same, so it passes 0. Answers one of the
// values above.
INT32 CheckRunsAgainstBitmap(DefragJob* job, INT32 recordsAreStreams);
