#include "service_hooks.h"

#include "engine_hooks.h"
#include "pass_table.h"
#include "status_record.h"

namespace {

// Sets the job's stop flag when the record's idle word is set. Answers 1
// when the run must stop. A mutex not taken in time tells nothing.
INT32 StopWhenIdle(DefragJob* job) {
  if (!LockStatusRecord()) return 0;
  INT32 idle = StatusRecord()->idle;
  if (idle == 1) job->stop = 1;
  UnlockStatusRecord();
  return idle == 1 ? 1 : 0;
}

// "(path) Name... N%" for a pass that has a name; empty for one that has none.
std::u16string PassStatus(const PassEntry* pass, ULONGLONG percent, const DefragJob* job) {
  if (pass == nullptr || pass->label == nullptr) return {};
  WCHAR number[24];
  swprintf(number, 24, u"%I64u", percent);
  std::u16string line = u"(";
  if (job->path != nullptr) line += job->path;
  return line + u") " + pass->label + u"... " + number + u"%";
}

// Publishes a line as it stands (it may hold a '%').
void Publish(const std::u16string& line) {
  if (!line.empty()) SetStatusText(u"%s", line.c_str());
}

}  // namespace

std::u16string ProgressStatus(INT32 stage, ULONGLONG percent, const DefragJob* job) {
  return PassStatus(PassOfStage(stage), percent, job);
}

std::u16string NextPassStatus(INT32 stage, const DefragJob* job) {
  return PassStatus(NextPassToRun(stage, job), 0, job);
}

void OnStatusText(const WCHAR*, DefragJob*) {}

void OnFileStarted(FileRecord*, ULONGLONG, ULONGLONG, DefragJob*) {}

void OnFileFinished(FileRecord*, ULONGLONG, ULONGLONG, DefragJob*, INT32) {}

void OnProgress(INT32 stage, ULONGLONG percent, DefragJob* job) {
  if (StopWhenIdle(job)) return;
  Publish(ProgressStatus(stage, percent, job));
}

void OnStageFinished(INT32 stage, DefragJob* job) {
  if (StopWhenIdle(job)) return;
  Publish(NextPassStatus(stage, job));
}
