// What the passes ask of a record's runs: movable or not, fragmented or not,
// in how many pieces, how much lies before a cluster; and the record that
// begins at a cluster.
#pragma once

#include <windows.h>

#include "defrag_job.h"
#include "file_model.h"

// 1 when the record has an open path, clusters, a first cluster, runs and
// a run count, and is neither unmovable, excluded nor deleted; else 0.
INT32 IsMovable(const FileRecord* record);

// The record of the tree whose firstLcn equals lcn and that is not deleted,
// nearest the root when no deleted record shares the key; nullptr when none.
FileRecord* FindRecordByLcn(ULONGLONG lcn, DefragJob* job);

// Clusters of the record's real runs whose first cluster is at or below lcn;
// 0 for nullptr.
ULONGLONG ClustersBeforeLcn(const FileRecord* record, ULONGLONG lcn);

// 1 when the clusters start .. start + count - 1, counted over the record's
// real runs in VCN order, do not lie in one physically contiguous piece.
// IsRangeFragmented(record, 0, record->clusters) is the fragmented-file test.
INT32 IsRangeFragmented(const FileRecord* record, ULONGLONG start, ULONGLONG count);

// When the record's runs are not in one piece: marks it fragmented and adds
// it to the job's fragmentation figures (count, bytes, clusters).
void NoteFragmentation(FileRecord* record, DefragJob* job);

// The number of physically contiguous pieces of the record's real runs; 0
// for a record without real runs.
ULONGLONG CountFragments(const FileRecord* record);
