#include "front_zone_passes.h"

#include "analysis.h"
#include "engine_hooks.h"
#include "file_tree.h"
#include "free_space.h"
#include "mover.h"
#include "file_open.h"
#include "file_predicates.h"
#include "stage_progress.h"

namespace {

// What became of one record the passes tried to move.
enum class MoveOutcome {
  kNoRoom,     // the volume has no free run left: the step ends
  kNoFit,      // the run found cannot take the record: nothing changed
  kNotOpened,  // the record did not open: nothing changed
  kFailed,     // the mover answered 0: the record may have moved in part
  kMoved,      // the record lies whole and in one piece at its new place
};

bool Stopped(const DefragJob* job) { return job->stop.load() != 0; }

// Opens the record and moves its clusters whole to target; the handle is
// flushed and closed again.
MoveOutcome MoveWhole(FileRecord* record, ULONGLONG clusters, ULONGLONG target, DefragJob* job) {
  HANDLE handle = OpenRecordForMove(record, job);
  if (handle == nullptr) return MoveOutcome::kNotOpened;
  const INT32 moved = MoveFileRange(record, handle, target, 0, clusters, job, 0);
  CloseRecordHandle(handle, job);
  return moved == 1 ? MoveOutcome::kMoved : MoveOutcome::kFailed;
}

// Moves the whole record to the first free run from the volume start that
// holds it; the search keeps behind the front zones unless allowZone is 1,
// and a run that does not start below `below` is not taken.
MoveOutcome RelocateWhole(FileRecord* record, INT32 allowZone, ULONGLONG below, DefragJob* job) {
  const ULONGLONG clusters = record->clusters;
  ULONGLONG target = 0;
  ULONGLONG end = 0;
  // With no run that holds the record the largest one is answered; it is
  // only good for telling that free space is left.
  if (FindFreeRun(0, 0, clusters, 0, kFirstFit, &target, &end, allowZone, job) == 0) {
    return MoveOutcome::kNoRoom;
  }
  if (end - target < clusters || target >= below) return MoveOutcome::kNoFit;
  return MoveWhole(record, clusters, target, job);
}

// One file of the directory-zone clearing; false when the step must end.
bool ClearRecordFromZone(FileRecord* record, DefragJob* job) {
  if (record->isDirectory == 1) return true;
  const ULONGLONG inZone = ClustersBeforeLcn(record, job->directoryZoneClusters);
  if (inZone == 0) return true;
  // A fragmented file the defragment pass did not fix stays, and the zone
  // grows past its part inside it.
  if (record->fragmented == 1 && record->defragmented == 0) {
    job->directoryZoneClusters += inZone;
    return true;
  }
  const ULONGLONG clusters = record->clusters;
  if (IsMovable(record) == 0) {
    job->directoryZoneClusters += clusters;
    return true;
  }
  switch (RelocateWhole(record, 0, ~0ULL, job)) {
    case MoveOutcome::kNoRoom:
      return false;
    case MoveOutcome::kNotOpened:
    case MoveOutcome::kFailed:
      job->directoryZoneClusters += clusters;
      return true;
    case MoveOutcome::kNoFit:
    case MoveOutcome::kMoved:
      return true;
  }
  return true;
}

// One directory of the packing; false when the step must end.
bool PackRecordIntoZone(FileRecord* record, DefragJob* job) {
  if (record->isDirectory != 1) return true;
  if (record->firstLcn < job->directoryZoneClusters) return true;
  const ULONGLONG clusters = record->clusters;
  if (IsMovable(record) == 0) {
    // The analysis took a directory it found locked out of the zone when it
    // marked it unmovable; it must not be taken out a second time.
    if (record->unmovable != 1) LowerFigure(&job->directoryZoneClusters, clusters);
    return true;
  }
  // Only room in front of the directory brings it nearer the zone.
  switch (RelocateWhole(record, 1, record->firstLcn, job)) {
    case MoveOutcome::kNoRoom:
      return false;
    case MoveOutcome::kNotOpened:
    case MoveOutcome::kFailed:
      LowerFigure(&job->directoryZoneClusters, clusters);
      return true;
    case MoveOutcome::kNoFit:
    case MoveOutcome::kMoved:
      return true;
  }
  return true;
}

// The records the fast-area pass moves: movable, starting inside the front
// zones (a record starting right behind them, as the first file the system
// pass places, lies outside), directories left out while directory
// optimisation keeps them at the front.
bool BelongsOutOfFrontZones(const FileRecord* record, const DefragJob* job) {
  if (job->optimizeDir == 1 && record->isDirectory == 1) return false;
  if (record->firstLcn >= job->directoryZoneClusters + job->fastAreaClusters) return false;
  return IsMovable(record) == 1;
}

}  // namespace

void OptimizeDirectoriesPass(DefragJob* job) {
  if (job == nullptr) return;
  job->lastPercent = 0;
  job->progressCounter = 0;
  ClearDirectoryZone(job);
  PackDirectories(job);
}

void ClearDirectoryZone(DefragJob* job) {
  if (job == nullptr) return;
  FileRecord* record = LastFileRecord(job->fileTree);
  while (record != nullptr && !Stopped(job)) {
    // Taken first: a move re-keys the record. A file that lands lower is
    // met again and skipped, as nothing of it is left inside the zone, unless
    // the zone has grown over it since, when it is moved out once more.
    FileRecord* previous = PreviousFileRecord(record);
    UpdateStageProgress(StageOptimizeDirectories, job);
    if (!ClearRecordFromZone(record, job)) return;
    record = previous;
  }
}

void PackDirectories(DefragJob* job) {
  if (job == nullptr) return;
  FileRecord* record = FirstFileRecord(job->fileTree);
  while (record != nullptr && !Stopped(job)) {
    // A directory moved into the zone goes lower in the tree, behind the walk.
    FileRecord* next = NextFileRecord(record);
    UpdateStageProgress(StageOptimizeDirectories, job);
    if (!PackRecordIntoZone(record, job)) return;
    record = next;
  }
}

void FreeFastAreaPass(DefragJob* job) {
  if (job == nullptr) return;
  job->lastPercent = 0;
  job->progressCounter = 0;
  const ULONGLONG keptItemCount = job->itemCount;
  job->itemCount = 0;
  for (FileRecord* record = FirstFileRecord(job->fileTree); record != nullptr && !Stopped(job);
       record = NextFileRecord(record)) {
    if (BelongsOutOfFrontZones(record, job)) job->itemCount += 1;
  }
  FileRecord* record = FirstFileRecord(job->fileTree);
  while (record != nullptr && !Stopped(job)) {
    // Taken first: a move re-keys the record. One moved out lands behind the
    // zones and no longer passes the test when the walk meets it again.
    FileRecord* next = NextFileRecord(record);
    if (BelongsOutOfFrontZones(record, job)) {
      UpdateStageProgress(StageFreeFastArea, job);
      if (RelocateWhole(record, 0, ~0ULL, job) == MoveOutcome::kNoRoom) break;
    }
    record = next;
  }
  job->itemCount = keptItemCount;
}
