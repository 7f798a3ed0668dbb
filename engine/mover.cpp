#include "mover.h"

#include "engine_hooks.h"
#include "file_tree.h"
#include "disk_busy.h"
#include "file_predicates.h"
#include "free_space.h"
#include "retrieval_pointers.h"
#include "stage_progress.h"
#include "engine_io.h"
#include "record_path.h"

namespace {

constexpr DWORD kBusyPollMilliseconds = 100;
// The most clusters one FSCTL_MOVE_FILE of the run-by-run mover carries:
// below the 32-bit count's limit, and a multiple of every compression unit
// (a power of two of at most 2^16 clusters), so that a stretch cut into
// several requests is cut between whole units.
constexpr ULONGLONG kMaxClustersPerRequest = 0xFFFF0000ULL;

// 1 when a failed move failed because the volume could not carry it out
// (its disk or the disk under its journal), not because it was refused.
bool IsVolumeFailure(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_CRC:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
      return true;
    default:
      return false;
  }
}

// 1 when the volume failed a write of the move (its disk or the disk under
// its journal), or can take none any more after such a failure: what it
// holds is then for the journal to settle, and no further move may be made.
bool IsWriteFailure(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_WRITE_FAULT:
    case ERROR_NOT_READY:
      return true;
    default:
      return false;
  }
}

// One FSCTL_MOVE_FILE after the low-priority wait; count must fit in 32 bits.
// A move the volume could not carry out is counted in the job for the
// hosts' reports; one whose write failed also ends the run (kRunVolumeFailed
// and the stop flag). The last error stays for the caller.
BOOL SendMove(HANDLE handle, ULONGLONG target, ULONGLONG startVcn, ULONGLONG count, DefragJob* job) {
  MOVE_FILE_DATA move{};
  move.FileHandle = handle;
  move.StartingVcn.QuadPart = static_cast<LONGLONG>(startVcn);
  move.StartingLcn.QuadPart = static_cast<LONGLONG>(target);
  move.ClusterCount = static_cast<DWORD>(count);
  WaitWhileDiskBusy(job);
  DWORD returned = 0;
  if (Io().control(job->volume, FSCTL_MOVE_FILE, &move, sizeof move, nullptr, 0, &returned)) {
    return TRUE;
  }
  const DWORD error = GetLastError();
  // The volume did not do what the kept bitmap expected of it: read afresh.
  ForgetFreeSpace(job);
  SetLastError(error);
  if (IsVolumeFailure(error)) {
    ++job->failedMoveCount;
    job->lastMoveError = error;
  }
  if (IsWriteFailure(error)) {
    job->runOutcome = kRunVolumeFailed;
    int32_t running = 0;
    job->stop.compare_exchange_strong(running, 1);  // a closing window's -1 stays
  }
  return FALSE;
}

// Marks the record's real runs in the kept bitmap as in use (used 1) or
// free (used 0).
void MarkRealRuns(const FileRecord* record, INT32 used, DefragJob* job) {
  ULONGLONG vcn = 0;
  for (const Extent* run = record->extents; run != nullptr; run = run->next) {
    if (run->lcn != kVirtualLcn && run->nextVcn > vcn) MarkClusters(job, run->lcn, run->nextVcn - vcn, used);
    vcn = run->nextVcn;
  }
}

// Reads the record's runs again and, when its first cluster changed, puts
// it back into the tree at its new key; the free-space search's bitmap
// follows: the old runs are given back and the new ones taken (a cluster in
// both stays taken), or, when the runs could not be read whole, the bitmap
// is read afresh. Answers GetExtents' result.
INT32 RereadRuns(FileRecord* record, HANDLE handle, DefragJob* job) {
  const ULONGLONG oldFirstLcn = record->firstLcn;
  // The old runs are given back before the reading overwrites them; a
  // reading that fails drops the whole bitmap anyway.
  MarkRealRuns(record, 0, job);
  const INT32 read = GetExtents(record, handle, job);
  if (read == 1) {
    MarkRealRuns(record, 1, job);
  } else {
    ForgetFreeSpace(job);
  }
  // Even a failed reading may have changed the runs it got so far; the tree
  // must follow whatever the record now says.
  if (record->firstLcn != oldFirstLcn) {
    RemoveFileRecord(record, job);
    InsertFileRecord(record, job);
  }
  return read;
}

bool CanMove(const FileRecord* record, HANDLE handle, const DefragJob* job) {
  return job != nullptr && handle != nullptr && handle != INVALID_HANDLE_VALUE && IsMovable(record) == 1;
}

bool IsWholeFile(const FileRecord* record, ULONGLONG start, ULONGLONG count) {
  return start == 0 && count == record->clusters;
}

void StartWholeFile(FileRecord* record, HeldRecordPath* path, ULONGLONG count, DefragJob* job) {
  ShowStatusText(path->Text(), job, 0);
  NotifyFileStarted(record, 0, count, job);
}

void FinishWholeFile(FileRecord* record, ULONGLONG start, ULONGLONG count, DefragJob* job, INT32 result) {
  ShowStatusText(u"", job, 0);
  NotifyFileFinished(record, start, count, job, result);
}

// Shows the file's percentage when it grew beyond the last one shown.
void ShowGrownPercent(const FileRecord* record, HeldRecordPath* path, ULONGLONG doneTo, ULONGLONG* lastPercent,
                      DefragJob* job) {
  if (record->clusters == 0) return;
  const ULONGLONG percent = doneTo * 100 / record->clusters;
  if (percent <= *lastPercent) return;
  *lastPercent = percent;
  ShowStatusText(path->Text(), job, percent);
}

INT32 MoveChunked(FileRecord* record, HANDLE handle, ULONGLONG target, ULONGLONG startVcn,
                  ULONGLONG count, DefragJob* job, ULONGLONG chunk, bool askDisk) {
  if (!CanMove(record, handle, job)) return 0;
  HeldRecordPath path(record);
  const bool whole = IsWholeFile(record, startVcn, count);
  if (whole) StartWholeFile(record, &path, count, job);
  INT32 result = 0;
  if (count <= chunk) {
    result = MoveClusterRange(record, handle, target, startVcn, count, job);
  } else {
    ULONGLONG done = 0;
    ULONGLONG piece = chunk;
    ULONGLONG lastPercent = 0;
    do {
      // A stop ends the wait too, so a disk that never idles cannot hold
      // the job; the chunk still moves, as every call moves one at least.
      while (askDisk && job->stop.load() == 0 && IsDiskBusy(job) == 1) Sleep(kBusyPollMilliseconds);
      result = MoveClusterRange(record, handle, target + done, startVcn + done, piece, job);
      if (result == 0) break;
      ShowGrownPercent(record, &path, startVcn + done + piece, &lastPercent, job);
      done += chunk;
      if (done + chunk > count) piece = count - done;
    } while (done < count && job->stop.load() == 0);
  }
  if (whole) FinishWholeFile(record, 0, count, job, result);
  return result;
}

// Moves [vcn, vcn + count) to target in requests the file system can carry.
BOOL MoveRealClusters(HANDLE handle, ULONGLONG target, ULONGLONG vcn, ULONGLONG count, DefragJob* job) {
  for (ULONGLONG done = 0; done < count;) {
    const ULONGLONG piece = count - done < kMaxClustersPerRequest ? count - done : kMaxClustersPerRequest;
    if (!SendMove(handle, target + done, vcn + done, piece, job)) return FALSE;
    done += piece;
  }
  return TRUE;
}

// The clusters of one request the run-by-run mover has gathered but not
// sent: VCNs [vcn, vcn + count) to LCNs [target, target + count), ending at
// the offset doneTo of the file's real clusters.
struct PendingMove {
  ULONGLONG vcn = 0;
  ULONGLONG target = 0;
  ULONGLONG count = 0;
  ULONGLONG doneTo = 0;
};

// Sends the pending request, if any, and shows the percentage it reached.
// FALSE when the file system refused it.
BOOL SendPending(const FileRecord* record, HeldRecordPath* path, HANDLE handle, PendingMove* pending,
                 ULONGLONG* lastPercent, DefragJob* job) {
  if (pending->count == 0) return TRUE;
  const BOOL moved = MoveRealClusters(handle, pending->target, pending->vcn, pending->count, job);
  pending->count = 0;
  if (moved) ShowGrownPercent(record, path, pending->doneTo, lastPercent, job);
  return moved;
}

// The real runs of the range, in order, each to the clusters right behind
// the one before. In a compressed or sparse file, runs that follow each other
// without a hole between them go in one request: a compression unit may lie
// in two runs, and the file system moves a compressed stream only in whole
// units (a request starts on a unit and ends on one, at a hole or at the end
// of the stream), which in a sound stream is just where holes begin and end.
// Other files are moved one request per run.
INT32 MoveRunByRun(FileRecord* record, HANDLE handle, ULONGLONG target, ULONGLONG start,
                   ULONGLONG count, DefragJob* job) {
  HeldRecordPath path(record);
  const bool whole = IsWholeFile(record, start, count);
  if (whole) StartWholeFile(record, &path, count, job);
  const bool joinRuns = record->compressedOrSparse == 1;
  ULONGLONG offset = 0;  // real clusters before the run
  ULONGLONG vcn = 0;     // where the run starts
  ULONGLONG lastPercent = 0;
  PendingMove pending;
  bool failed = false;
  for (const Extent* run = record->extents; run != nullptr && job->stop.load() == 0; run = run->next) {
    if (run->lcn == kVirtualLcn) {
      vcn = run->nextVcn;
      continue;
    }
    const ULONGLONG length = run->nextVcn - vcn;
    if (offset >= start + count) break;
    if (offset + length > start) {
      ULONGLONG from = vcn, to = target + (offset - start), moved = 0, doneTo = 0;
      if (offset >= start) {
        moved = length < start + count - offset ? length : start + count - offset;
        doneTo = offset + moved;
      } else {
        from = vcn + (start - offset);
        to = target;
        moved = length - (start - offset) < count ? length - (start - offset) : count;
        doneTo = start + moved;
      }
      const bool continues = joinRuns && pending.count != 0 && pending.vcn + pending.count == from;
      if (!continues) {
        if (!SendPending(record, &path, handle, &pending, &lastPercent, job)) {
          failed = true;
          break;
        }
        pending.vcn = from;
        pending.target = to;
      }
      pending.count += moved;
      pending.doneTo = doneTo;
      if (!joinRuns && !SendPending(record, &path, handle, &pending, &lastPercent, job)) {
        failed = true;
        break;
      }
    }
    offset += length;
    vcn = run->nextVcn;
  }
  // A stop ends the walk between requests; what was gathered still goes.
  if (!failed && !SendPending(record, &path, handle, &pending, &lastPercent, job)) failed = true;
  // Read the runs back in every case, a failed move included: the runs moved
  // before it did move, and the record and the tree must say so.
  const INT32 read = RereadRuns(record, handle, job);
  const INT32 result = !failed && read == 1 && IsRangeFragmented(record, start, count) == 0 ? 1 : 0;
  if (whole) FinishWholeFile(record, start, count, job, result);
  return result;
}

}  // namespace

INT32 MoveClusterRange(FileRecord* record, HANDLE handle, ULONGLONG target, ULONGLONG startVcn,
                       ULONGLONG count, DefragJob* job) {
  if (!CanMove(record, handle, job)) return 0;
  const BOOL moved = SendMove(handle, target, startVcn, count, job);
  const INT32 read = RereadRuns(record, handle, job);
  if (!moved || read == 0) return 0;
  return IsRangeFragmented(record, startVcn, count) == 0 ? 1 : 0;
}

INT32 MoveInChunks(FileRecord* record, HANDLE handle, ULONGLONG target, ULONGLONG startVcn,
                   ULONGLONG count, DefragJob* job) {
  return MoveChunked(record, handle, target, startVcn, count, job, kMoveChunkClusters, false);
}

INT32 MoveInChunksLowPriority(FileRecord* record, HANDLE handle, ULONGLONG target,
                              ULONGLONG startVcn, ULONGLONG count, DefragJob* job) {
  return MoveChunked(record, handle, target, startVcn, count, job, kLowPriorityChunkClusters, true);
}

INT32 MoveFileRange(FileRecord* record, HANDLE handle, ULONGLONG target, ULONGLONG start,
                    ULONGLONG count, DefragJob* job, INT32 runByRun) {
  if (!CanMove(record, handle, job)) return 0;
  if (record->compressedOrSparse == 0 && runByRun == 0) {
    return job->lowPriority == 1 ? MoveInChunksLowPriority(record, handle, target, start, count, job)
                                 : MoveInChunks(record, handle, target, start, count, job);
  }
  return MoveRunByRun(record, handle, target, start, count, job);
}
