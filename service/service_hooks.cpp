/*
 * Publishes a run's progress in the shared status record and stops the run when asked. The
 * progress and stage-end hooks first call StopWhenIdle, which sets the job's stop flag and skips
 * publishing once the record's idle word is 1. Otherwise they write the stage's percent text, or
 * the next pass's 0% text, through SetStatusText. NextPassText falls through the passes in the
 * order defragment, directories, system, freeing space, filling gaps, and picks the first one
 * whose option is 1. The status-text and per-file hooks do nothing.
 */
#include "service_hooks.h"

#include "engine_hooks.h"
#include "status_record.h"

namespace {

// The doubled percent sign prints as one once the text is formatted.
constexpr WCHAR kDefragmenting0[] = u"(%s) Defragmenting... 0%%";
constexpr WCHAR kDirectories0[] = u"(%s) Optimizing Directories... 0%%";
constexpr WCHAR kSystem0[] = u"(%s) Optimizing System... 0%%";
constexpr WCHAR kFreeing0[] = u"(%s) Freeing Space... 0%%";
constexpr WCHAR kGaps0[] = u"(%s) Filling Gaps... 0%%";

// Sets the job's stop flag when the record's idle word is set. Answers 1
// when the run must stop. A mutex not taken in time tells nothing.
INT32 StopWhenIdle(DefragJob* job) {
  // An idle word that cannot be read in time answers 0, so the run goes on and the stop flag stays
  // as it was.
  if (!LockStatusRecord()) return 0;
  INT32 idle = StatusRecord()->idle;
  if (idle == 1) job->stop = 1;
  UnlockStatusRecord();
  return idle == 1 ? 1 : 0;
}

}  // namespace

const WCHAR* ProgressText(INT32 stage) {
  switch (stage) {
    case 1: return u"(%s) Defragmenting... %I64u%%";
    case 2: return u"(%s) Optimizing Directories... %I64u%%";
    case 5: return u"(%s) Optimizing System... %I64u%%";
    case 6: return u"(%s) Filling Gaps... %I64u%%";
    case 7: return u"(%s) Freeing Space... %I64u%%";
    default: return nullptr;
  }
}

const WCHAR* NextPassText(INT32 stage, const DefragJob* job) {
  switch (stage) {
    case 0:
      // After stage 0, an analyze-only job runs no further pass, so no text follows.
      return job->analyzeOnly == 1 ? nullptr : kDefragmenting0;
    case 1:
      if (job->optimizeDir == 1) return kDirectories0;
      // Example: stage 1 ended with optimizeDir 0, optimizeSystem 0 and freeSpace 1, so the text
      // is "Freeing Space... 0%".
      [[fallthrough]];
    case 2:
      if (job->optimizeSystem == 1) return kSystem0;
      [[fallthrough]];
    case 5:
      if (job->freeSpace == 1) return kFreeing0;
      [[fallthrough]];
    // Freeing space (7) runs before filling gaps (6), so the end of stage 6 reaches the default
    // case and gets no text.
    case 7:
      return job->fillGaps == 1 ? kGaps0 : nullptr;
    default:
      return nullptr;
  }
}

void OnStatusText(const WCHAR*, DefragJob*) {}

void OnFileStarted(FileRecord*, ULONGLONG, ULONGLONG, DefragJob*) {}

void OnFileFinished(FileRecord*, ULONGLONG, ULONGLONG, DefragJob*, INT32) {}

void OnProgress(INT32 stage, ULONGLONG percent, DefragJob* job) {
  if (StopWhenIdle(job)) return;
  if (const WCHAR* text = ProgressText(stage)) SetStatusText(text, job->path, percent);
}

void OnStageFinished(INT32 stage, DefragJob* job) {
  if (StopWhenIdle(job)) return;
  if (const WCHAR* text = NextPassText(stage, job)) SetStatusText(text, job->path);
}
