#include "mft_defrag.h"

#include <string>

#include "engine_io.h"
#include "engine_strings.h"
#include "extent_list.h"
#include "file_tree.h"
#include "free_space.h"
#include "mover.h"
#include "file_open.h"
#include "retrieval_pointers.h"
#include "record_path.h"

namespace {

// volumePath\$MFT, the path the MFT reader gives the MFT's own record.
std::u16string MftPath(const DefragJob* job) {
  std::u16string path = job->volumePath != nullptr ? job->volumePath : u"";
  return path + u"\\$MFT";
}

// The tree's record of the MFT: unmovable and named volumePath\$MFT; null
// when the model has none (a folder target, the directory walk).
FileRecord* FindMftRecord(const DefragJob* job, const std::u16string& path) {
  for (FileRecord* record = FirstFileRecord(job->fileTree); record != nullptr;
       record = NextFileRecord(record)) {
    if (record->unmovable == 1 && EqualsNoCase(RecordPathText(record), path.c_str()) == 1) return record;
  }
  return nullptr;
}

// The MFT's first cluster and cluster count as the volume has them now;
// false when its runs cannot be read.
bool ReadMftSpan(DefragJob* job, const std::u16string& path, ULONGLONG* firstLcn, ULONGLONG* clusters) {
  HANDLE handle = Io().open(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
  if (handle == nullptr) return false;
  FileRecord scratch{};
  const INT32 read = GetExtents(&scratch, handle, job);
  Io().close(handle);
  *firstLcn = scratch.firstLcn;
  *clusters = scratch.clusters;
  FreeExtentList(&scratch);
  return read == 1;
}

// Moves one record whole behind the MFT's end; false when the clearing
// must end there.
bool MoveBehindMft(FileRecord* record, ULONGLONG mftEnd, DefragJob* job) {
  ULONGLONG start = 0, end = 0;
  if (FindFreeRun(mftEnd + 1, 0, record->clusters, 0, kFirstFit, &start, &end, 0, job) == 0 ||
      end - start < record->clusters) {
    return false;
  }
  HANDLE handle = OpenRecordForMove(record, job);
  if (handle == nullptr) return false;
  const INT32 moved = MoveFileRange(record, handle, start, 0, record->clusters, job, 0);
  CloseRecordHandle(handle, job);
  return moved == 1;
}

}  // namespace

void ClearMftArea(DefragJob* job) {
  if (job == nullptr || job->fileTree == nullptr) return;
  ULONGLONG mftFirst = 0, mftClusters = 0;
  if (!ReadMftSpan(job, MftPath(job), &mftFirst, &mftClusters)) return;
  const ULONGLONG mftEnd = mftFirst + mftClusters;
  FileRecord* next = nullptr;
  for (FileRecord* record = FirstFileRecord(job->fileTree); record != nullptr && job->stop.load() == 0;
       record = next) {
    // A moved record is re-keyed behind the MFT's end, where the walk
    // passes it over.
    next = NextFileRecord(record);
    if (record->firstLcn <= mftFirst || record->firstLcn > mftEnd) continue;
    // A deleted file keeps the key of clusters it no longer holds: nothing
    // of it is in the way, and it must not end the clearing.
    if (record->deleted == 1 || record->clusters == 0) continue;
    if (!MoveBehindMft(record, mftEnd, job)) return;
  }
}

void DefragmentMft(DefragJob* job) {
  if (job == nullptr || job->fileTree == nullptr) return;
  const std::u16string path = MftPath(job);
  FileRecord* mft = FindMftRecord(job, path);
  if (mft == nullptr || mft->fragmented == 0 || mft->clusters <= kMftFixedClusters) return;
  ClearMftArea(job);
  HANDLE handle = OpenRecordForMove(mft, job);
  if (handle == nullptr) return;
  const ULONGLONG tail = mft->clusters - kMftFixedClusters;
  ULONGLONG away = 0;
  if (FindFreeRun(mft->firstLcn + mft->clusters + 1, 0, tail, 1, kFirstFit, &away, nullptr, 0, job) == 0 &&
      FindFreeRun(0, mft->firstLcn, tail, 1, kFirstFit, &away, nullptr, 0, job) == 0) {
    CloseRecordHandle(handle, job);
    return;
  }
  // The movers refuse unmovable records; the MFT is one only for the others.
  mft->unmovable = 0;
  // A stopped job moves nothing more: the tail stays where the first move
  // left it.
  if (MoveInChunks(mft, handle, away, kMftFixedClusters, tail, job) == 1 && job->stop.load() == 0) {
    ULONGLONG back = 0;
    if (FindFreeRun(mft->firstLcn, 0, tail, 1, kFirstFit, &back, nullptr, 1, job) == 1) {
      MoveInChunks(mft, handle, back, kMftFixedClusters, tail, job);
    }
  }
  mft->unmovable = 1;
  CloseRecordHandle(handle, job);
}
