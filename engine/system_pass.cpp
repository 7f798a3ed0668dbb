#include "system_pass.h"

#include "engine_hooks.h"
#include "file_tree.h"
#include "free_space.h"
#include "mover.h"
#include "file_open.h"
#include "file_predicates.h"
#include "prefetch_layout.h"
#include "stage_progress.h"
#include "engine_io.h"

namespace {

// The first cluster of the system zone: the end of the front zones.
ULONGLONG SystemZoneStart(const DefragJob* job) {
  return job->directoryZoneClusters + job->fastAreaClusters;
}

// A fragmented record that the defragment pass did not mend stays where it is.
bool StaysFragmented(const FileRecord* record) {
  return record->fragmented == 1 && record->defragmented != 1;
}

// Inside the zone for clearing: strictly behind its start, before its end.
bool StartsInsideZone(const FileRecord* record, ULONGLONG start, ULONGLONG end) {
  return record->firstLcn > start && record->firstLcn < end;
}

// A listed file that already lies in one piece in the system zone, in front
// of the free run found for it, is where the list wants it: a line naming
// it again, or an earlier run of the pass, put it there. Moving it behind
// the files placed after it would break their order and leave a hole.
bool IsInPlace(const FileRecord* record, ULONGLONG zoneStart, ULONGLONG runStart) {
  return record->firstLcn >= zoneStart && record->firstLcn < runStart &&
         IsRangeFragmented(record, 0, record->clusters) == 0;
}

// Under a policy that keeps the listed files of the zone, a record that
// begins where a queued file begins is that file: the clearing leaves it.
bool KeptForLayout(const FileRecord* record, const LayoutQueue* queue, const DefragJob* job) {
  return job->policy.keepZoneLayoutFiles == 1 && LayoutQueueHasLcn(record->firstLcn, queue) == 1;
}

// The number of files ClearSystemZone will try to move, for its progress.
ULONGLONG CountFilesToClear(DefragJob* job, const LayoutQueue* queue) {
  const ULONGLONG start = SystemZoneStart(job);
  ULONGLONG count = 0;
  for (FileRecord* record = FirstFileRecord(job->fileTree);
       record != nullptr && job->stop.load() == 0; record = NextFileRecord(record)) {
    if (IsMovable(record) == 1 && StartsInsideZone(record, start, start + job->layoutClusters) &&
        !StaysFragmented(record) && !KeptForLayout(record, queue, job)) {
      count += 1;
    }
  }
  return count;
}

// Moves one movable record of the zone behind the zone's end. Answers false
// when there is no free run behind the zone, which ends the clearing.
bool MoveOutOfZone(FileRecord* record, ULONGLONG end, DefragJob* job) {
  UpdateStageProgress(StageSystemClearZone, job);
  HANDLE handle = OpenRecordForMove(record, job);
  if (handle == nullptr) return true;
  ULONGLONG runStart = 0;
  ULONGLONG runEnd = 0;
  if (FindFreeRun(end + 1, 0, record->clusters, 0, kFirstFit, &runStart, &runEnd, 0, job) == 0) {
    Io().close(handle);
    return false;
  }
  if (runEnd - runStart >= record->clusters) {
    const ULONGLONG clusters = record->clusters;
    if (MoveFileRange(record, handle, runStart, 0, clusters, job, 0) == 0) {
      job->layoutClusters += clusters;
    }
  }
  CloseRecordHandle(handle, job);
  return true;
}

}  // namespace

void OptimizeSystemPass(DefragJob* job) {
  if (job == nullptr) return;
  LayoutQueue* queue = NewLayoutQueue();
  if (queue == nullptr) return;
  ReadPrefetchLayout(queue, job);
  if (job->layoutFiles != 0) {
    job->lastPercent = 0;
    job->progressCounter = 0;
    ClearSystemZone(job, queue);
    job->progressCounter = 0;
    PlaceLayoutFiles(queue, job);
  }
  FreeLayoutQueue(queue);
}

// The zone's end is taken afresh for every record: files that stay in the
// zone push it further out.
void ClearSystemZone(DefragJob* job, const LayoutQueue* queue) {
  if (job == nullptr) return;
  const ULONGLONG keptItemCount = job->itemCount;
  job->itemCount = CountFilesToClear(job, queue);
  const ULONGLONG start = SystemZoneStart(job);
  FileRecord* next = nullptr;
  for (FileRecord* record = FirstFileRecord(job->fileTree);
       record != nullptr && job->stop.load() == 0; record = next) {
    // A moved record is re-keyed behind the zone: its successor is taken first.
    next = NextFileRecord(record);
    const ULONGLONG end = start + job->layoutClusters;
    if (!StartsInsideZone(record, start, end) || KeptForLayout(record, queue, job)) continue;
    if (StaysFragmented(record)) {
      job->layoutClusters += ClustersBeforeLcn(record, end);
    } else if (IsMovable(record) == 1) {
      if (!MoveOutOfZone(record, end, job)) break;
    } else {
      job->layoutClusters += record->clusters;
    }
  }
  job->itemCount = keptItemCount;
}

void PlaceLayoutFiles(LayoutQueue* queue, DefragJob* job) {
  if (queue == nullptr || job == nullptr) return;
  const ULONGLONG zoneStart = SystemZoneStart(job);
  for (LayoutQueue* node = queue->next; node != nullptr && job->stop.load() == 0; node = node->next) {
    FileRecord* record = node->record;
    UpdateStageProgress(StageSystemPlaceLayout, job);
    // A listed file that already begins in the zone, its first cluster
    // included, stays there under a policy that keeps them.
    const ULONGLONG zoneEnd = zoneStart + job->layoutClusters;
    if (job->policy.keepZoneLayoutFiles == 1 && record->firstLcn >= zoneStart && record->firstLcn < zoneEnd) {
      continue;
    }
    ULONGLONG runStart = 0;
    ULONGLONG runEnd = 0;
    if (FindFreeRun(0, 0, record->clusters, 0, kFirstFit, &runStart, &runEnd, 0, job) == 0) return;
    if (IsInPlace(record, zoneStart, runStart)) continue;
    HANDLE handle = OpenRecordForMove(record, job);
    if (handle == nullptr) continue;
    if (runEnd - runStart >= record->clusters) {
      MoveFileRange(record, handle, runStart, 0, record->clusters, job, 0);
    }
    CloseRecordHandle(handle, job);
  }
}
