// The console's engine hooks: one rewritten progress line per pass and the
// printed reports at the end of the analysis and of the defragment pass.
#include "console_program.h"
#include "engine_hooks.h"

void OnStatusText(const WCHAR*, DefragJob*) {}

void OnFileStarted(FileRecord*, ULONGLONG, ULONGLONG, DefragJob*) {}

void OnFileFinished(FileRecord*, ULONGLONG, ULONGLONG, DefragJob*, INT32) {}

// Each line starts with a carriage return so the next percentage overwrites it. Stages not listed,
// such as the analysis, print nothing.
void OnProgress(INT32 stage, ULONGLONG percent, DefragJob*) {
  switch (stage) {
    case StageDefragment: printf_s("\rDefragmenting... %I64u%%", percent); break;
    case StageOptimizeDirectories: printf_s("\rOptimizing Directories... %I64u%%", percent); break;
    case StageOptimizeSystem: printf_s("\rOptimizing System... %I64u%%", percent); break;
    case StageFillGaps: printf_s("\rFilling Gaps... %I64u%%", percent); break;
    case StageFreeFastArea: printf_s("\rFreeing Space... %I64u%%", percent); break;
    default: break;
  }
}

void OnStageFinished(INT32 stage, DefragJob* job) {
  switch (stage) {
    // The analysis report prints the defragment pass's 0% line itself, unless the job only
    // analyses.
    case StageAnalysis:
      PrintAnalysisReport(job);
      return;
    case StageDefragment:
      PrintDefragmentReport(job);
      AnnounceNextPass(stage, job);
      return;
    // These passes report only the move failures new since the last print, then print the 0% line
    // of the next enabled pass.
    case StageOptimizeDirectories:
    case StageOptimizeSystem:
    case StageFreeFastArea:
      PrintNewMoveFailures(job);
      AnnounceNextPass(stage, job);
      return;
    // Filling gaps is the last pass, so nothing is announced after it.
    case StageFillGaps:
      PrintNewMoveFailures(job);
      return;
    default:
      return;
  }
}
