#include "engine_hooks.h"
#include "job_heap.h"

namespace {

constexpr DWORD kStatusTextChars = 32767;
constexpr ULONGLONG kStageTop = 99;        // what a running stage may show
constexpr ULONGLONG kFirstSystemTop = 49;  // the first step of the system pass
constexpr ULONGLONG kSecondSystemBase = 50;

// The number of steps that make up the running stage; 0 when it has none
// (the step is then not counted), as for the system stage itself (its two
// steps count under 3 and 4) and any number outside 0 to 7.
ULONGLONG StageDenominator(INT32 stage, const DefragJob* job) {
  switch (stage) {
    case StageAnalysis:
      return job->analysisTotal;
    case StageDefragment:
      return job->fragmentedFileCount + job->fragmentedDirectoryCount;
    case StageOptimizeDirectories:
    case StageSystemClearZone:
      return 2 * job->itemCount;
    case StageSystemPlaceLayout:
      return 2 * job->layoutFiles;
    case StageFillGaps:
      return job->gapCount;
    case StageFreeFastArea:
      return job->itemCount;
    default:
      return 0;
  }
}

// The two steps of the system pass show as the system stage.
INT32 ReportedStage(INT32 stage) {
  return stage == StageSystemClearZone || stage == StageSystemPlaceLayout ? StageOptimizeSystem
                                                                          : stage;
}

}  // namespace

void ShowStatusText(const WCHAR* text, DefragJob* job, ULONGLONG percent) {
  if (percent == 0) {
    OnStatusText(text, job);
    return;
  }
  if (percent > kStageTop) percent = kStageTop;
  WCHAR* buffer = static_cast<WCHAR*>(JobHeapAlloc(kStatusTextChars * sizeof(WCHAR)));
  if (buffer == nullptr) {
    OnStatusText(text, job);
    return;
  }
  swprintf(buffer, kStatusTextChars, u"(%I64u%%)  %s", percent, text != nullptr ? text : u"");
  OnStatusText(buffer, job);
  JobHeapFree(buffer);
}

void NotifyFileStarted(FileRecord* record, ULONGLONG startVcn, ULONGLONG clusterCount, DefragJob* job) {
  OnFileStarted(record, startVcn, clusterCount, job);
}

void NotifyFileFinished(FileRecord* record, ULONGLONG startVcn, ULONGLONG clusterCount, DefragJob* job,
                        INT32 result) {
  OnFileFinished(record, startVcn, clusterCount, job, result);
}

// The second step of the system pass continues above the first (50 on) and
// is held at 99 like every stage: 100 comes only from FinishStage, so a
// counter that runs past the layout total never shows 100 or more early.
void UpdateStageProgress(INT32 stage, DefragJob* job) {
  if (job == nullptr) return;
  const ULONGLONG denominator = StageDenominator(stage, job);
  if (denominator == 0) return;
  job->progressCounter += 1;
  ULONGLONG percent = job->progressCounter * 100 / denominator;
  const ULONGLONG top = stage == StageSystemClearZone ? kFirstSystemTop : kStageTop;
  if (percent > top) percent = top;
  if (stage == StageSystemPlaceLayout) {
    percent += kSecondSystemBase;
    if (percent > kStageTop) percent = kStageTop;
  }
  if (percent <= job->lastPercent) return;
  job->lastPercent = percent;
  OnProgress(ReportedStage(stage), percent, job);
}

void FinishStage(INT32 stage, DefragJob* job) {
  switch (stage) {
    case StageAnalysis:
    case StageDefragment:
    case StageOptimizeDirectories:
    case StageOptimizeSystem:
    case StageFillGaps:
    case StageFreeFastArea:
      OnProgress(stage, 100, job);
      OnStageFinished(stage, job);
      return;
    default:
      return;
  }
}
