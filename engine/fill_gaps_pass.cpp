#include "fill_gaps_pass.h"

#include "gap_candidate_index.h"
#include "engine_hooks.h"
#include "file_tree.h"
#include "free_space.h"
#include "job_heap.h"
#include "mover.h"
#include "disk_busy.h"
#include "file_open.h"
#include "file_predicates.h"
#include "stage_progress.h"
#include "engine_io.h"

namespace {

constexpr INT32 kMaxKeptStretches = 20;

// A stretch of used clusters [start, end) between two free runs, long
// enough that the files wholly inside it stay where they are.
struct UsedStretch {
  ULONGLONG start;
  ULONGLONG end;
};

struct KeptStretches {
  UsedStretch stretch[kMaxKeptStretches];
  INT32 count = 0;
};

bool Stopped(const DefragJob* job) { return job->stop.load() != 0; }

// The next free run at or above from, outside the front zones, however
// short. false when there is none (or the bitmap cannot be read).
bool NextFreeRun(ULONGLONG from, ULONGLONG* start, ULONGLONG* end, DefragJob* job) {
  if (FindFreeRun(from, 0, 0, 1, kFirstFit, start, end, 0, job) == 0) return false;
  return *end > *start;
}

// Counts the free runs into gapCount and remembers the first long used
// stretches (the first one runs from LCN 0 to the first free run). Every
// free run is read once, in volume order.
void SurveyFreeRuns(DefragJob* job, KeptStretches* kept) {
  // 5 % of the volume, with the division first.
  const ULONGLONG threshold = job->totalClusters / 100 * 5;
  ULONGLONG position = 0;
  ULONGLONG previousEnd = 0;
  while (!Stopped(job)) {
    WaitWhileDiskBusy(job);
    if (Stopped(job)) break;
    ULONGLONG start = 0, end = 0;
    if (!NextFreeRun(position, &start, &end, job)) break;
    job->gapCount += 1;
    if (start - previousEnd >= threshold && kept->count < kMaxKeptStretches) {
      kept->stretch[kept->count] = {previousEnd, start};
      kept->count += 1;
    }
    previousEnd = end;
    position = end;
  }
}

bool LiesInKeptStretch(const FileRecord* record, const KeptStretches& kept) {
  for (INT32 i = 0; i < kept.count; ++i) {
    if (record->firstLcn >= kept.stretch[i].start &&
        record->firstLcn + record->clusters <= kept.stretch[i].end) {
      return true;
    }
  }
  return false;
}

// Lists the movable records outside the kept stretches, highest firstLcn
// first, into *list; the records inside a kept stretch are no gap candidates
// any more. false when a node cannot be allocated (the nodes made so far
// stay in *list for the caller to free).
bool ListCandidates(DefragJob* job, const KeptStretches& kept, GapCandidate** list) {
  GapCandidate** tail = list;
  for (FileRecord* record = LastFileRecord(job->fileTree); record != nullptr && !Stopped(job);
       record = PreviousFileRecord(record)) {
    if (IsMovable(record) == 0) continue;
    if (LiesInKeptStretch(record, kept)) {
      record->gapCandidate = 0;
      continue;
    }
    auto* node = static_cast<GapCandidate*>(JobHeapAlloc(sizeof(GapCandidate)));
    if (node == nullptr) return false;
    node->record = record;
    node->next = nullptr;
    *tail = node;
    tail = &node->next;
  }
  return true;
}

}  // namespace

void FreeGapCandidates(GapCandidate* list) {
  while (list != nullptr) {
    GapCandidate* next = list->next;
    JobHeapFree(list);
    list = next;
  }
}

bool PrepareGapCandidates(DefragJob* job, GapCandidate** list) {
  *list = nullptr;
  KeptStretches kept;
  SurveyFreeRuns(job, &kept);
  job->gapCount += job->gapCount / 4;
  return ListCandidates(job, kept, list);
}

// Each level of the fill places one file and goes on behind it; the levels
// run as turns of one loop, in the same order and up to the same depth, so
// that a gap of the most small files needs no deeper stack than one.
void FillGap(ULONGLONG gapStart, ULONGLONG gapEnd, GapCandidateIndex* candidates, DefragJob* job,
             INT32 depth) {
  if (job == nullptr) return;
  // gapStart can pass gapEnd when a file's runs read after its move came
  // out longer than the room it was chosen for; nothing is left then.
  for (; depth < job->policy.gapFileLimit && gapStart < gapEnd && !Stopped(job); ++depth) {
    FileRecord* best = TakeLargestFitting(candidates, gapStart, gapEnd - gapStart);
    if (best == nullptr) return;
    // A file that cannot be opened or moved counts as placed and is not
    // tried again.
    best->gapCandidate = 0;
    HANDLE handle = OpenRecordForMove(best, job);
    if (handle != nullptr) {
      MoveFileRange(best, handle, gapStart, 0, best->clusters, job, 0);
      Io().close(handle);
    }
    gapStart += best->clusters;
  }
}

void FillGapsPass(DefragJob* job) {
  if (job == nullptr) return;
  job->lastPercent = 0;
  job->progressCounter = 0;
  job->gapCount = 0;

  GapCandidate* list = nullptr;
  GapCandidateIndex candidates;
  if (PrepareGapCandidates(job, &list) && BuildGapCandidateIndex(list, &candidates)) {
    ULONGLONG position = 0;
    while (!Stopped(job)) {
      ULONGLONG start = 0, end = 0;
      if (!NextFreeRun(position, &start, &end, job)) break;
      UpdateStageProgress(StageFillGaps, job);
      FillGap(start, end, &candidates, job, 0);
      position = end;
    }
    FreeGapCandidateIndex(&candidates);
  }
  FreeGapCandidates(list);
}
