#include "stage_progress.h"

#include "engine_hooks.h"

#include "engine_strings.h"
#include "job_heap.h"
#include "pass_table.h"

namespace {

// The room of a status line, terminator included: a longer text is cut.
constexpr SIZE_T kStatusTextChars = 32767;
constexpr ULONGLONG kStatusTop = 99;  // what a status line's percentage may show
// The longest percentage in front of a text, "(99%)  ".
constexpr SIZE_T kPercentChars = 7;
// Lines up to this many characters are put together on the stack; only
// longer ones take a block of the job heap, as long as the line.
constexpr SIZE_T kStackLineChars = 512;

}  // namespace

void ShowStatusText(const WCHAR* text, DefragJob* job, ULONGLONG percent) {
  if (percent == 0) {
    OnStatusText(text, job);
    return;
  }
  if (percent > kStatusTop) percent = kStatusTop;
  if (text == nullptr) text = u"";
  const SIZE_T needed = kPercentChars + TextLength(text) + 1;
  const SIZE_T room = needed < kStatusTextChars ? needed : kStatusTextChars;
  WCHAR onStack[kStackLineChars];
  WCHAR* buffer = room <= kStackLineChars ? onStack : static_cast<WCHAR*>(JobHeapAlloc(room * sizeof(WCHAR)));
  if (buffer == nullptr) {
    OnStatusText(text, job);
    return;
  }
  swprintf(buffer, room, u"(%I64u%%)  %s", percent, text);
  OnStatusText(buffer, job);
  if (buffer != onStack) JobHeapFree(buffer);
}

void NotifyFileStarted(FileRecord* record, ULONGLONG startVcn, ULONGLONG clusterCount, DefragJob* job) {
  OnFileStarted(record, startVcn, clusterCount, job);
}

void NotifyFileFinished(FileRecord* record, ULONGLONG startVcn, ULONGLONG clusterCount, DefragJob* job,
                        INT32 result) {
  OnFileFinished(record, startVcn, clusterCount, job, result);
}

// The step's percentage is held at its top: 100 comes only from FinishStage,
// so a counter that runs past its total never shows 100 or more early, and
// the second step of the system pass continues above the first (50 on).
void UpdateStageProgress(INT32 stage, DefragJob* job) {
  if (job == nullptr) return;
  const PassStep* step = nullptr;
  const PassEntry* pass = PassOfCountedStage(stage, &step);
  if (pass == nullptr) return;
  const ULONGLONG total = step->total(job);
  if (total == 0) return;
  job->progressCounter += 1;
  ULONGLONG percent = job->progressCounter * 100 / total + step->base;
  if (percent > step->top) percent = step->top;
  if (percent <= job->lastPercent) return;
  job->lastPercent = percent;
  OnProgress(pass->stage, percent, job);
}

void FinishStage(INT32 stage, DefragJob* job) {
  if (PassOfStage(stage) == nullptr) return;
  OnProgress(stage, 100, job);
  OnStageFinished(stage, job);
}
