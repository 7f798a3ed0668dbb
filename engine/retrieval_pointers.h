// A file's run list, read through the file system.
#pragma once

#include <windows.h>

#include "defrag_job.h"
#include "file_model.h"

// Answers of GetFileClusters when the handle is null or the query fails.
inline constexpr ULONGLONG kClustersUnknown = ~0ULL;

// Sums the clusters of the real runs of the file behind handle; writes the
// first real cluster to firstLcn and the run count of the last answer to
// runCount when they are given. kClustersUnknown for a null handle or a
// failed query; 0 when 1000 queries did not reach the end.
ULONGLONG GetFileClusters(HANDLE handle, ULONGLONG* firstLcn, ULONGLONG* runCount, DefragJob* job);

// Reads the run list of the file behind handle into the record (clusters,
// firstLcn, extentCount, extents; the old runs are freed). 1 when the list
// was read to its end; 0 for a null handle (record unchanged), a failed
// query or 1000 queries that did not reach the end (the runs read so far
// stay in the record).
INT32 GetExtents(FileRecord* record, HANDLE handle, DefragJob* job);
