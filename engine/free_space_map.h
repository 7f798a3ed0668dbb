// The volume bitmap the free-space search keeps between its calls: the pages
// of FSCTL_GET_VOLUME_BITMAP it has read for the job's volume handle, one bit
// per cluster, on the job heap.
#pragma once

#include <windows.h>

#include "defrag_job.h"

// Clusters of one block of the map's summary: 64 words.
inline constexpr ULONGLONG kSummaryBlockClusters = 4096;

struct FreeSpaceMap {
  HANDLE volume;        // the handle the pages were read through
  ULONGLONG volumeEnd;  // the volume's clusters, as its first answer gave them
  ULONGLONG scanEnd;    // volumeEnd less a last partial byte, which no search walks
  ULONGLONG pageCount;  // pages of kBitmapPageClusters
  BYTE* loaded;         // per page: 1 once its bits are in words
  ULONGLONG* words;     // cluster c is in use when bit c % 64 of words[c / 64] is set
  ULONGLONG wordCount;  // words of the bitmap, (volumeEnd + 63) / 64
  // The words' summary by blocks of kSummaryBlockClusters, so that a search
  // crosses a long run a block at a time: bit b % 64 of [b / 64] is set when
  // every word of block b is all in use (allUsedBlocks) or all free
  // (allFreeBlocks); the last block holds the words there are.
  ULONGLONG* allUsedBlocks;
  ULONGLONG* allFreeBlocks;
};

// Makes sure the page of kBitmapPageClusters holding lcn is in
// job->freeSpaceMap, querying it (after the low-priority wait) when it is
// not; a map kept for another handle is dropped first. Answers false when
// the query fails, answers something else than the whole page asked for
// (another start, another volume size, fewer bytes), or the heap has no
// room; pages read before stay kept.
bool KeepBitmapPage(DefragJob* job, ULONGLONG lcn);

// The first cluster in [position, end) whose bit is set (used true) or clear
// (used false); end when there is none.
ULONGLONG NextCluster(const FreeSpaceMap* map, ULONGLONG position, ULONGLONG end, bool used);
