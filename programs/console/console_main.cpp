#include <cstdio>
#include <new>

#include "argument_spaces.h"
#include "boot_request.h"
#include "console_program.h"
#include "defrag_job.h"
#include "path_loop.h"
#include "pre_run_check.h"
#include "shutdown_restart.h"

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
      PrintInstallationProblem();
      return false;
    default:
      return false;
  }
}

// A boot-time request: hands the command line to BootExecute and restarts
// the machine at once. Answers only when the request was not made.
void HandleBootTimeRequest(PatternList* head, DefragJob* job) {
  if (HasSpaceInArguments() == 1) {
    printf_s("\n\nSpace is not allowed when s1 or s2 is chosen.\n");
    return;
  }
  if (ScheduleBootTimeRun(job, head, job->bootMode - 1) == 1) {
    printf_s("\n\nRestarting... \n");
    std::fflush(stdout);
    ShutdownOrRestart(2);
    ExitProcess(0);
  }
  printf_s("\n There is some problem with Quarn Defrag installation. Please Re-Install");
}

// A path that does not open ends the run; the loop asks right after the
// failed open, so the last error is still its own.
INT32 RejectPath(DefragJob* job, void*) {
  PrintInaccessiblePath(job->path, GetLastError());
  return 0;
}

void AnnouncePath(DefragJob* job, void*) { printf_s("\n\n\nAnalyzing %S", job->path); }

// Set once a path's volume failed a write: the program then ends with a
// failure status.
bool volumeFailed = false;

void TellRunOutcome(DefragJob* job, void*) {
  if (job->runOutcome == kRunVolumeUnavailable) {
    printf_s("\n\nThe volume of %S could not be opened or measured: it was not analysed.\n",
             job->path);
  } else if (job->runOutcome == kRunVolumeFailed) {
    PrintVolumeFailed(job->path, job->lastMoveError);
    volumeFailed = true;
  }
}

void AnnounceReport(DefragJob* job, void*) { printf_s("\n\nMaking Log For %S\n", job->path); }

// Runs each path of the list in turn; stops at the first path that cannot be
// opened.
void ProcessPaths(PatternList* head, DefragJob* job) {
  PathLoopHost host{};
  host.pathRejected = RejectPath;
  host.beforeRun = AnnouncePath;
  host.afterRun = TellRunOutcome;
  host.beforeReport = AnnounceReport;
  host.reportLevel = job->reportLevel;
  host.reportCaption = u"Console Defrag Report";
  if (RunPathLoop(head, job, host) == kLoopCompleted) printf_s("\n");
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
    HandleBootTimeRequest(head, job);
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
  return volumeFailed ? 1 : 0;
}

int main() { return ConsoleProgramMain(); }
