// The free-space search: the only way the passes find room on the volume.
// It pages through the volume bitmap with FSCTL_GET_VOLUME_BITMAP and keeps
// the pages it read for the job's volume handle (job->freeSpaceMap), so that
// later searches need no query. The kept bitmap follows the volume: the
// mover marks what each move took and gave back (MarkClusters), and drops
// the whole map (ForgetFreeSpace) after a move that failed or whose runs
// could not be read again. Whatever else changes the volume's allocation
// while a job runs (a deletion, a new file, a move through another route)
// must drop it too; RunJob drops it when it opens and closes the volume and
// before each pass.
#pragma once

#include <windows.h>

#include "defrag_job.h"

// Clusters one bitmap answer covers, and the bytes of its bitmap.
inline constexpr ULONGLONG kBitmapPageClusters = 262144;
inline constexpr DWORD kBitmapPageBytes = 32768;

// FindFreeRun modes.
inline constexpr INT32 kFirstFit = 0;  // the lowest run that qualifies
inline constexpr INT32 kLastFit = 1;   // the highest run below `to` that qualifies

// Searches job->volume's bitmap for a free run [start, end) inside
// [from, to) (`to` 0: the volume's end) of at least minLength clusters, by
// mode (kFirstFit, kLastFit; any other mode only looks for the largest run).
// When none qualifies and noLargest is 0, the largest free run of the range
// is answered instead, which may be shorter than minLength. With allowZone 0
// a `from` inside the front zones (directory zone and fast area) is moved up
// to their end. Every run is clipped to the searched range before it is
// judged, so no answer begins below `from`. Answers 1 with *startOut (and
// *endOut when given) written; 0, writing nothing, when there is no run,
// `from` lies at or past the volume's end or a bitmap query fails.
INT32 FindFreeRun(ULONGLONG from, ULONGLONG to, ULONGLONG minLength, INT32 noLargest, INT32 mode,
                  ULONGLONG* startOut, ULONGLONG* endOut, INT32 allowZone, DefragJob* job);

// Drops the bitmap the search keeps for the job; the next search queries the
// volume afresh. Nothing for a null job or one without a map.
void ForgetFreeSpace(DefragJob* job);

// Marks [lcn, lcn + count) in the kept bitmap as in use (used 1) or free
// (used 0), clipped to the volume; pages not read yet stay unread. Nothing
// when the job keeps no bitmap.
void MarkClusters(DefragJob* job, ULONGLONG lcn, ULONGLONG count, INT32 used);
