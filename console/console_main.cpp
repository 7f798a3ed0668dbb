#include <cstdio>
#include <new>

#include "argument_spaces.h"
#include "console_program.h"
#include "defrag_job.h"
#include "job_run.h"
#include "pre_run_check.h"
#include "volume_layer.h"

namespace {

// 1 when the pre-run check lets the program go on; else its message is out.
bool MayRun() {
  switch (CheckCanRun(0, 0)) {
    case kRunAllowed:
      return true;
    case kRunBatteryLow:
      printf_s("\nBattery is low. Cannot proceed.\n");
      return false;
    case kRunOtherDefragRunning:
      printf_s("\nDefrag is already running.\n");
      return false;
    case kRunInstallationCorrupt:
      printf_s("\nInstallation corrupted. Please re-install Quarn Defrag.\n");
      return false;
    default:
      return false;
  }
}

// A boot-time request. The request writer is not part of this build, so
// nothing is written to BootExecute and the machine is not restarted.
void HandleBootTimeRequest() {
  if (HasSpaceInArguments() == 1) {
    printf_s("\n\nSpace is not allowed when s1 or s2 is chosen.\n");
    return;
  }
  printf_s(
      "\n\nBoot-time defragmentation is not available in this build of Quarn Defrag: "
      "nothing was written to BootExecute and the machine is not restarted.\n");
}

// Analyses each path of the list in turn; stops at the first path that
// cannot be opened.
void ProcessPaths(PatternList* head, DefragJob* job) {
  for (PatternList* node = head; node != nullptr; node = node->next) {
    if (node->text == nullptr) continue;
    if (IsPathAccessible(node->text) == 0) {
      printf_s(
          "\n\nEither invalid syntax or file not found or inaccessible. Please refer "
          "help.\nExiting...\n");
      return;
    }
    InitJob(job, 0);
    job->path = node->text;
    printf_s("\n\n\nAnalyzing %S", job->path);
    RunJob(job);
    if (job->runOutcome == kRunVolumeUnavailable) {
      printf_s("\n\nThe volume of %S could not be opened or measured: it was not analysed.\n",
               job->path);
    }
    if (job->reportLevel != 0) {
      printf_s("\n\nNo log was made for %S: the HTML report is not available in this build.\n",
               job->path);
    }
    ReleaseJobData(job, 0);
  }
  printf_s("\n");
}

}  // namespace

int ConsoleProgramMain() {
  if (!MayRun()) return 0;
  DefragJob* job = new (std::nothrow) DefragJob();
  if (job == nullptr) return 0;
  InitJob(job, 1);
  PatternList* head = NewPatternList();
  printf_s("\nQuarn Defrag Console Program");
  if (head == nullptr || ParseCommandLine(head, job) == 0 || head->next == nullptr) {
    printf_s("\n\nInvalid Arguments\n");
  } else if (job->bootMode >= 1 && job->bootMode <= 3) {
    HandleBootTimeRequest();
  } else {
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
    ProcessPaths(head, job);
  }
  FreePathList(head);
  ReleaseJobData(job, 1);
  delete job;
  SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
  SetThreadExecutionState(ES_CONTINUOUS);
  std::fflush(stdout);
  return 0;
}

int main() { return ConsoleProgramMain(); }
