#include "pass_table.h"

#include "analysis.h"
#include "defragment_pass.h"
#include "fill_gaps_pass.h"
#include "front_zone_passes.h"
#include "system_pass.h"

namespace {

constexpr ULONGLONG kStageTop = 99;        // what a running stage may show
constexpr ULONGLONG kFirstSystemTop = 49;  // the first step of the system pass
constexpr ULONGLONG kSecondSystemBase = 50;

ULONGLONG AnalysisTotal(const DefragJob* job) { return job->analysisTotal; }
ULONGLONG FragmentedItems(const DefragJob* job) {
  return job->fragmentedFileCount + job->fragmentedDirectoryCount;
}
// The directory pass and the system pass's first step sweep every item twice.
ULONGLONG TwoSweepsOfItems(const DefragJob* job) { return 2 * job->itemCount; }
ULONGLONG TwoSweepsOfLayoutFiles(const DefragJob* job) { return 2 * job->layoutFiles; }
ULONGLONG Gaps(const DefragJob* job) { return job->gapCount; }
ULONGLONG Items(const DefragJob* job) { return job->itemCount; }

// The defragment pass answers whether it found a tree to work on; the run
// has no use for that.
void RunDefragmentPass(DefragJob* job) { DefragmentPass(job); }

constexpr PassEntry kPasses[] = {
    {StageAnalysis, &DefragJob::analyzeOnly, 0, 1, AnalyzeVolume,
     {{StageAnalysis, AnalysisTotal, 0, kStageTop}}, 1, nullptr},
    // Analyses first and ends stage 0 itself.
    {StageDefragment, nullptr, 0, 0, RunDefragmentPass,
     {{StageDefragment, FragmentedItems, 0, kStageTop}}, 1, u"Defragmenting"},
    {StageOptimizeDirectories, &DefragJob::optimizeDir, 1, 0, OptimizeDirectoriesPass,
     {{StageOptimizeDirectories, TwoSweepsOfItems, 0, kStageTop}}, 1, u"Optimizing Directories"},
    // Two steps under one stage: the second continues above the first.
    {StageOptimizeSystem, &DefragJob::optimizeSystem, 1, 0, OptimizeSystemPass,
     {{StageSystemClearZone, TwoSweepsOfItems, 0, kFirstSystemTop},
      {StageSystemPlaceLayout, TwoSweepsOfLayoutFiles, kSecondSystemBase, kStageTop}},
     2, u"Optimizing System"},
    {StageFreeFastArea, &DefragJob::freeSpace, 1, 0, FreeFastAreaPass,
     {{StageFreeFastArea, Items, 0, kStageTop}}, 1, u"Freeing Space"},
    {StageFillGaps, &DefragJob::fillGaps, 1, 0, FillGapsPass, {{StageFillGaps, Gaps, 0, kStageTop}}, 1,
     u"Filling Gaps"},
};

}  // namespace

std::span<const PassEntry> Passes() { return kPasses; }

const PassEntry* PassOfStage(INT32 stage) {
  for (const PassEntry& pass : kPasses) {
    if (pass.stage == stage) return &pass;
  }
  return nullptr;
}

const PassEntry* PassOfCountedStage(INT32 countedStage, const PassStep** step) {
  for (const PassEntry& pass : kPasses) {
    for (size_t i = 0; i < pass.stepCount; ++i) {
      if (pass.steps[i].countedStage != countedStage) continue;
      *step = &pass.steps[i];
      return &pass;
    }
  }
  return nullptr;
}

INT32 PassIsEnabled(const PassEntry& pass, const DefragJob* job) {
  if (pass.driveRootOnly == 1 && job->isDriveRoot != 1) return 0;
  if (pass.option != nullptr && job->*pass.option != 1) return 0;
  return 1;
}

const PassEntry* NextPassToRun(INT32 stage, const DefragJob* job) {
  const PassEntry* finished = PassOfStage(stage);
  if (finished == nullptr) return nullptr;
  if (finished->endsRun == 1 && PassIsEnabled(*finished, job) == 1) return nullptr;
  for (const PassEntry* pass = finished + 1; pass != kPasses + std::size(kPasses); ++pass) {
    if (PassIsEnabled(*pass, job) == 1) return pass;
  }
  return nullptr;
}
