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

// How many records job's open bulk holds now; 0 when none is open.
SIZE_T GatheredRecordCount(DefragJob* job);

// Puts the records gathered after the first head back among them in the
// order of their MFT numbers, as if each had been inserted when the scan
// met its number: the first head must be in that order already, and the
// records of one number keep their order of insertion. Nothing when no bulk
// is open for job, or when the bulk holds no more than head records (a
// heap that could not grow the bulk may have hung them in the tree early,
// in their order of insertion).
void MergeGatheredByMftNumber(DefragJob* job, SIZE_T head);

// Links every record gathered since BeginFileTreeBulk into job's tree: the
// order is the one the insertions one by one would have given (by key,
// equal keys in the order of their insertion, after the records already in
// the tree), the tree ends at minimal height, and the records count as
// insertions for the periodic rebuild. The records stay where they are in
// memory. Nothing when no bulk is open for job.
void EndFileTreeBulk(DefragJob* job);
