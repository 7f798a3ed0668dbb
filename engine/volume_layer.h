// The volume layer under every engine pass: opening files and folders for
// run-list queries and moves, the low-priority wait, reading a run list
// through the file system, the fragmentation tests on a run list, the
// movability test, the lookup by first cluster and the special files.
#pragma once

#include <windows.h>

#include "defrag_job.h"
#include "file_model.h"

// Answers of GetFileClusters when the handle is null or the query fails.
inline constexpr ULONGLONG kClustersUnknown = ~0ULL;

// 1 when the record has an open path, clusters, a first cluster, runs and
// a run count, and is neither unmovable, excluded nor deleted; else 0.
INT32 IsMovable(const FileRecord* record);

// 1 when the record's openPath is one of the volume's special files (the
// MFT, the paging file, the four registry hives; whole text, letters A to Z
// folded); the record is then appended to job->specialFiles, whose head
// (with the six names) the first call of a path makes. 0 otherwise, also
// when the head cannot be allocated.
INT32 CheckSpecialFile(FileRecord* record, DefragJob* job);

// The record of the tree whose firstLcn equals lcn, nearest the root; nullptr
// when none.
FileRecord* FindRecordByLcn(ULONGLONG lcn, DefragJob* job);

// Clusters of the record's real runs whose first cluster is at or below lcn;
// 0 for nullptr.
ULONGLONG ClustersBeforeLcn(const FileRecord* record, ULONGLONG lcn);

// 1 when path opens as a file (attributes only) or as a folder; else 0,
// with GetLastError telling why (ERROR_SHARING_VIOLATION: a drive in use).
INT32 IsPathAccessible(const WCHAR* path);

// After the low-priority wait, opens record->openPath for a move: folders
// for reading with backup semantics, other records for their attributes
// without buffering; all sharing read, write and delete. nullptr on failure.
HANDLE OpenRecordForMove(const FileRecord* record, DefragJob* job);

// After the low-priority wait, opens path for its attributes without
// buffering, sharing read, write and delete. nullptr on failure.
HANDLE OpenFileForQuery(const WCHAR* path, DefragJob* job);

// 1 when the physical disk under job->volume reports queued requests; 0 when
// it is idle or any of the queries fails.
INT32 IsDiskBusy(DefragJob* job);

// The low-priority wait: in low-priority mode, sleeps 100 ms at a time while
// the disk is busy. It ends as soon as the disk is idle, the query fails or
// the job is stopped.
void WaitWhileDiskBusy(DefragJob* job);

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
