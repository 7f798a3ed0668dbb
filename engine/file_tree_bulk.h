// Building the file tree in one go where records arrive in bulk (the MFT
// scan): the records are gathered, sorted once and linked as a tree of
// minimal height, instead of being hung one by one and rebuilt every 1000
// insertions.
#pragma once

#include <windows.h>

#include "defrag_job.h"

// From now until EndFileTreeBulk, InsertFileRecord of a record for job only
// gathers the record: the tree does not show it yet. One bulk at a time
// (the tree's state is process-wide, as one job runs at a time); a second
// Begin for the same job changes nothing, and a Begin for another job first
// ends the open one. expected is how many records are likely to come (room
// is made for them at once; 0 or too few: the room grows as they come).
void BeginFileTreeBulk(DefragJob* job, SIZE_T expected = 0);

// Hands every record gathered by job's open bulk to visit, in the order of
// their insertion (for the MFT scan, the order they were made in, and so
// their order in memory, which a walk of the tree by cluster does not keep).
// Answers true when these are all the records the tree holds once the bulk
// ends: the tree was empty when the bulk began and no record was hung before
// the end. Answers false when some were not visited (a record of the tree)
// and when no bulk is open for job.
bool VisitGatheredRecords(DefragJob* job, void (*visit)(FileRecord* record, void* context), void* context);

// Links every record gathered since BeginFileTreeBulk into job's tree: the
// order is the one the insertions one by one would have given (by key,
// equal keys in the order of their insertion, after the records already in
// the tree), the tree ends at minimal height, and the records count as
// insertions for the periodic rebuild. The records stay where they are in
// memory. Nothing when no bulk is open for job.
void EndFileTreeBulk(DefragJob* job);
