#include "defragment_pass.h"

#include "analysis.h"
#include "engine_hooks.h"
#include "file_tree.h"
#include "free_space.h"
#include "mft_defrag.h"
#include "mover.h"
#include "file_open.h"
#include "file_predicates.h"
#include "stage_progress.h"
#include "record_path.h"

namespace {

// What working on one record came to.
enum class Outcome {
  kDone,         // moved whole and contiguous now
  kLeft,         // still fragmented (not moved, moved in part, or gathered)
  kNoFreeSpace,  // no free cluster outside the front zones: the pass ends
};

// The offset behind the runs, from done on, that are at least piece real
// clusters long: those already hold more than the free space at hand could,
// so they stay where they are. Runs before done are not looked at.
ULONGLONG SkipLongRuns(const FileRecord* record, ULONGLONG done, ULONGLONG piece) {
  ULONGLONG vcn = 0;     // where the run starts
  ULONGLONG offset = 0;  // real clusters before the run
  for (const Extent* run = record->extents; run != nullptr; run = run->next) {
    const ULONGLONG length = run->nextVcn > vcn ? run->nextVcn - vcn : 0;
    if (run->nextVcn > vcn) vcn = run->nextVcn;
    if (run->lcn == kVirtualLcn || length == 0) continue;
    if (offset >= done) {
      if (length < piece) break;
      done = offset + length;
    }
    offset += length;
  }
  return done;
}

// Lays the file's pieces, from its start on, into the free run [start, end)
// and then into each next free run found, each piece as long as the run
// that takes it, so that the file ends in fewer, longer fragments. A piece
// that fails to move does not end the gathering; a stop does.
void GatherPieces(FileRecord* record, HANDLE handle, ULONGLONG start, ULONGLONG end,
                  ULONGLONG clusters, DefragJob* job) {
  HeldRecordPath path(record);
  ShowStatusText(path.Text(), job, 0);
  ULONGLONG done = 0;  // an offset into the file's real clusters
  while (job->stop.load() == 0) {
    ULONGLONG piece = end - start < clusters - done ? end - start : clusters - done;
    done = SkipLongRuns(record, done, piece);
    if (done >= clusters) break;
    // Passing over long runs may leave less of the file than the free run
    // holds; a piece never reaches past the file's last cluster.
    if (piece > clusters - done) piece = clusters - done;
    NotifyFileStarted(record, done, piece, job);
    if (record->compressedOrSparse == 1) {
      MoveFileRange(record, handle, start, done, piece, job, 0);
    } else {
      MoveInChunks(record, handle, start, done, piece, job);
    }
    NotifyFileFinished(record, done, piece, job, 0);
    done += piece;
    if (done >= clusters) break;
    if (FindFreeRun(0, 0, clusters - done, 0, kFirstFit, &start, &end, 0, job) == 0) break;
  }
  ShowStatusText(u"", job, 0);
}

// Moves the whole file to target. A file that is neither compressed nor
// sparse goes in chunks; when it does not end up in one piece (the run was
// taken meanwhile, or the move stopped part-way) it is tried once more into
// the last free run that holds it, searched from target on. Answers the
// result of the last move (0 also when no run for the second try is found).
INT32 MoveWholeFile(FileRecord* record, HANDLE handle, ULONGLONG target, DefragJob* job) {
  const ULONGLONG clusters = record->clusters;
  if (record->compressedOrSparse == 1) return MoveFileRange(record, handle, target, 0, clusters, job, 0);
  const INT32 moved = job->lowPriority == 1
                          ? MoveInChunksLowPriority(record, handle, target, 0, clusters, job)
                          : MoveInChunks(record, handle, target, 0, clusters, job);
  if (moved == 1 && IsRangeFragmented(record, 0, record->clusters) == 0) return 1;
  ULONGLONG second = 0;
  if (FindFreeRun(target, 0, clusters, 1, kLastFit, &second, nullptr, 0, job) == 0) return 0;
  return MoveFileRange(record, handle, second, 0, record->clusters, job, 0);
}

// A file made contiguous counts with the size and clusters it had before
// the move.
void CountDefragmented(FileRecord* record, ULONGLONG size, ULONGLONG clusters, DefragJob* job) {
  if (record->isDirectory == 1) {
    job->defragmentedDirectoryCount += 1;
  } else {
    job->defragmentedFileCount += 1;
  }
  job->defragmentedBytes += size;
  job->defragmentedClusters += clusters;
  record->fragmented = 0;
  record->defragmented = 1;
}

// Works on one fragmented, movable record through its open handle.
Outcome DefragmentRecord(FileRecord* record, HANDLE handle, DefragJob* job) {
  ULONGLONG start = 0, end = 0;
  if (FindFreeRun(0, 0, record->clusters, 0, kFirstFit, &start, &end, 0, job) == 0) {
    return Outcome::kNoFreeSpace;
  }
  const ULONGLONG size = record->size;
  const ULONGLONG clusters = record->clusters;
  if (end - start >= clusters) {
    // The chunk movers answer the last chunk's result, so a move that a stop
    // cut short can answer 1 with the file still in pieces; only a file that
    // lies in one piece counts as made contiguous.
    if (MoveWholeFile(record, handle, start, job) == 0 ||
        IsRangeFragmented(record, 0, record->clusters) == 1) {
      return Outcome::kLeft;
    }
    CountDefragmented(record, size, clusters, job);
    return Outcome::kDone;
  }
  // Only the largest free run was found and it is too short for the file.
  if (job->lowPriority != 1) GatherPieces(record, handle, start, end, clusters, job);
  return Outcome::kLeft;
}

}  // namespace

INT32 DefragmentPass(DefragJob* job) {
  if (job == nullptr) return 0;
  AnalyzeVolume(job);
  FinishStage(StageAnalysis, job);
  job->lastPercent = 0;
  job->progressCounter = 0;
  if (job->fileTree == nullptr) return 0;
  if (job->runOutcome == kRunVolumeDamaged) return 1;  // analysed only

  // The successor is taken before a record is worked on: a moved record is
  // re-keyed and may turn up again further on, where visited passes it by.
  FileRecord* next = nullptr;
  for (FileRecord* record = FirstFileRecord(job->fileTree); record != nullptr && job->stop.load() == 0;
       record = next) {
    next = NextFileRecord(record);
    if (record->visited == 1) continue;
    record->visited = 1;
    if (record->fragmented == 0) continue;
    UpdateStageProgress(StageDefragment, job);
    if (IsMovable(record) == 0) continue;
    HANDLE handle = OpenRecordForMove(record, job);
    if (handle == nullptr) continue;
    const Outcome outcome = DefragmentRecord(record, handle, job);
    CloseRecordHandle(handle, job);
    // A full volume has no room for the MFT's tail either.
    if (outcome == Outcome::kNoFreeSpace) return 1;
  }
  if (job->policy.defragmentMft == 1 && job->stop.load() == 0) DefragmentMft(job);
  return 1;
}
