// The mover: relocates a whole file or a range of its clusters with
// FSCTL_MOVE_FILE on job->volume and keeps the FileRecord true to the
// volume: its runs are read again after every move, successful or not, and
// a record whose first cluster changed is re-keyed in the FileTree. A
// whole-file move (start 0, count the record's clusters) shows the file in
// the status text and tells the host through the file hooks.
#pragma once

#include <windows.h>

#include "defrag_job.h"
#include "file_model.h"

// Clusters per FSCTL_MOVE_FILE of the chunk movers.
inline constexpr ULONGLONG kMoveChunkClusters = 1600;
inline constexpr ULONGLONG kLowPriorityChunkClusters = 32;

// Every mover answers 0 at once, doing nothing, for a null handle or a
// record that IsMovable refuses. handle is the file's, from OpenRecordForMove.

// One FSCTL_MOVE_FILE of count clusters from startVcn to target, then the
// runs read again. 1 when the move succeeded, the runs were read and the
// range now lies in one piece; 0 otherwise (a refused move included).
INT32 MoveClusterRange(FileRecord* record, HANDLE handle, ULONGLONG target, ULONGLONG startVcn,
                       ULONGLONG count, DefragJob* job);

// Moves the range in kMoveChunkClusters pieces, the n-th to target + n
// chunks; stops after a chunk that did not land in one piece or once the job
// is stopped (at least one chunk moves). Answers the last chunk's result.
INT32 MoveInChunks(FileRecord* record, HANDLE handle, ULONGLONG target, ULONGLONG startVcn,
                   ULONGLONG count, DefragJob* job);

// The same in kLowPriorityChunkClusters pieces, waiting before each while
// the disk is busy (whatever the job's lowPriority says).
INT32 MoveInChunksLowPriority(FileRecord* record, HANDLE handle, ULONGLONG target,
                              ULONGLONG startVcn, ULONGLONG count, DefragJob* job);

// Moves count clusters from start to target. A file that is neither
// compressed nor sparse goes through the chunk movers (the low-priority one
// in low-priority mode) unless runByRun is 1; otherwise the range is moved
// run by run, start and count then counting real clusters only, so that no
// virtual run is handed to the file system and the runs land one after
// another from target on. In a compressed or sparse file the runs between
// two holes go in one request, so that a compression unit split over two
// runs moves whole. 1 when the range now lies in one piece; 0 otherwise.
INT32 MoveFileRange(FileRecord* record, HANDLE handle, ULONGLONG target, ULONGLONG start,
                    ULONGLONG count, DefragJob* job, INT32 runByRun);
