// The system pass (stage 5): the files that Windows names in its prefetch
// layout list (the Windows folder's prefetch\layout.ini) are placed one
// after another right behind the front zones, in list order. The system
// zone, from Z = directoryZoneClusters + fastAreaClusters for
// layoutClusters clusters, is first cleared of other files; then each
// listed file moves into the first free run behind the front zones.
#pragma once

#include <windows.h>

#include "defrag_job.h"
#include "layout_queue.h"

// Longest line of the layout list that is used, in characters; the rest of
// a longer line is passed over.
inline constexpr DWORD kLayoutLineChars = 32767;

// Largest listed file the pass places, in clusters.
inline constexpr ULONGLONG kLayoutFileMaxClusters = 7680;

// Reads the layout list, places its files and frees the queue. Does nothing
// when the list cannot be read or names no file that qualifies; the caller
// ends stage 5.
void OptimizeSystemPass(DefragJob* job);

// Clears the system zone: movable files that begin inside it (strictly
// behind Z) move to the first free run behind it; files that must stay
// (unmovable, fragmented and not mended, or that failed to move) make the
// zone grow. The zone's start Z itself is left alone, and so, when the
// job's policy keeps the zone's listed files, is every record that begins
// where a record of queue begins. Ends early when no free run is left
// behind the zone or the job is stopped.
void ClearSystemZone(DefragJob* job, const LayoutQueue* queue);

// Moves each queued file, in order, into the first free run behind the
// front zones that holds it. A file that already lies in one piece behind
// the front zones and in front of that run is in its place and stays (a
// file listed twice, or placed by an earlier run). A file that cannot be
// opened, or for which no run is long enough, stays where it is; the step
// ends when there is no free run at all or the job is stopped. When the
// job's policy keeps the zone's listed files, a file that begins at Z or
// behind it and in front of the zone's end (Z + layoutClusters) stays too.
void PlaceLayoutFiles(LayoutQueue* queue, DefragJob* job);
