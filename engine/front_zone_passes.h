// The two passes that arrange the front of an NTFS drive root. The directory
// zone (LCNs 0 .. directoryZoneClusters - 1) is followed by the fast area
// (fastAreaClusters); ordinary free-space searches stay out of both. The
// directory pass gathers the directories into the zone and leaves in
// directoryZoneClusters the zone's final size, behind which the system pass
// and the fast-area pass place their own zones. The caller (RunPasses) runs
// them on drive roots only and finishes their stages.
#pragma once

#include "defrag_job.h"

// Stage 2: clears the directory zone of files, then moves the directories
// that lie beyond it into the zone. Starts the stage's progress at 0; each
// record either step visits is one step of 2 x itemCount. Ends early, the
// zone adjusted as far as it got, when the job is stopped.
void OptimizeDirectoriesPass(DefragJob* job);

// Moves every movable file that has a run starting inside the directory zone
// whole to the first free run behind the front zones, visiting the records
// from the highest first cluster down. A file that stays (fragmented and not
// fixed by the defragment pass, unmovable, not openable, refused by the
// volume) widens the zone past it. Ends when no free run is left behind the
// zones or the job is stopped.
void ClearDirectoryZone(DefragJob* job);

// Moves every movable directory that lies beyond the directory zone to the
// first free run, from the volume start on, that holds it, visiting the
// records from the lowest first cluster up. A directory that cannot join the
// zone (not movable, not openable, refused by the volume) shrinks the zone by
// its clusters, once: a directory the analysis already found locked was
// taken out of the zone then. A directory whose only room lies at or behind
// its present place stays where it is. Ends when the volume has no free run
// left or the job is stopped.
void PackDirectories(DefragJob* job);

// Stage 7: moves every movable record that starts inside the front zones
// (directory zone and fast area) whole to the first free run behind them;
// directories stay when directory optimisation is on. Starts the stage's
// progress at 0 and counts one step per record it tries to move, with
// itemCount standing for that number while it runs (put back at the end).
// Ends when no free run is left behind the zones or the job is stopped.
void FreeFastAreaPass(DefragJob* job);
