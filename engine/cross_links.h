// Cross-linked runs: two records whose runs share clusters, which only a
// damaged volume has. Moving either one would free clusters the other still
// holds, and the next file moved there would overwrite it; so neither moves.
#pragma once

#include "defrag_job.h"

// Finds every record of job->fileTree whose real runs share a cluster with
// another record's and holds it in place as an unmovable record (taken out
// of the totals, as a locked one). Records already unmovable stay as they
// are. Meant for the model read from the MFT, where every stream is one
// record; the directory walk makes a record per hard link, whose runs are
// the same. Answers the number of records held; 0 also when the list of
// runs cannot be made (nothing is held then, and the moves go on as usual).
ULONGLONG HoldCrossLinkedRecords(DefragJob* job);
