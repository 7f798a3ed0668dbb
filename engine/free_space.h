// The free-space search: the only way the passes find room on the volume.
// Each call pages through the volume bitmap afresh, so it sees every move
// made before it.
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
