// The console's engine hooks: one rewritten progress line per pass and the
// printed reports at the end of the analysis and of the defragment pass.
#include "console_program.h"
#include "engine_hooks.h"
#include "pass_table.h"

void OnStatusText(const WCHAR*, DefragJob*) {}

void OnFileStarted(FileRecord*, ULONGLONG, ULONGLONG, DefragJob*) {}

void OnFileFinished(FileRecord*, ULONGLONG, ULONGLONG, DefragJob*, INT32) {}

// The analysis has no progress line of its own.
void OnProgress(INT32 stage, ULONGLONG percent, DefragJob*) {
  const PassEntry* pass = PassOfStage(stage);
  if (pass == nullptr || pass->label == nullptr) return;
  printf_s("\r%S... %I64u%%", pass->label, percent);
}

// The defragment pass's report tells its failed moves itself; every later
// pass's are told when it ends.
void OnStageFinished(INT32 stage, DefragJob* job) {
  if (stage == StageAnalysis) {
    PrintAnalysisReport(job);
    PrintPassedOverRecords(job);
  } else if (stage == StageDefragment) {
    PrintDefragmentReport(job);
  } else {
    PrintNewMoveFailures(job);
  }
  AnnounceNextPass(stage, job);
}
