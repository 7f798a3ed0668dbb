// The boot-time program's entry and run loop.
//
// A one-shot run puts BootExecute back before its first target's work (or,
// when no target got that far, at the end), whatever its after-action: a run
// without one would otherwise happen again at every start of Windows, and
// the entries the request writer saved would be lost to the next request.
// The after-action then only chooses halt, restart or go on.

#include <cstring>
#include <new>

#include "boot_program.h"
#include "engine_strings.h"
#include "html_report.h"
#include "job_run.h"

namespace boottime {

namespace {

constexpr const WCHAR kEscHint[] = u"\n\nYou can press ESC key any time to exit...  ";
constexpr ULONG kManageVolumePrivilege = 28;
constexpr ULONG kShutdownPrivilege = 19;
constexpr ULONG kBackupPrivilege = 17;

// The full initialisation, with the Windows folder from the settings value
// (the system cannot be asked at boot time): "\" when the value is missing.
void InitBootJob(DefragJob* job) {
  InitJob(job, 1);
  if (job->windowsDirectory == nullptr) return;
  ReadWindowsDirectory(job->windowsDirectory);
  const SIZE_T length = TextLength(job->windowsDirectory);
  if (length + 1 < kJobTextChars) {
    job->windowsDirectory[length] = u'\\';
    job->windowsDirectory[length + 1] = 0;
  }
}

// The per-target reset; the after-action stays.
void ResetForTarget(DefragJob* job) {
  const INT32 afterAction = job->bootMode;
  InitJob(job, 0);
  job->bootMode = afterAction;
}

// Halts or restarts as the after-action says; the privilege is enabled right
// before the call, so that an early end of the run halts as well as a late one.
void DoAfterAction(INT32 bootMode) {
  if (bootMode != 1 && bootMode != 2) return;
  EnablePrivilege(kShutdownPrivilege);
  NtShutdownSystem(bootMode == 1 ? ShutdownNoReboot : ShutdownReboot);
}

}  // namespace

void PrintBanner() {
  PrintFormat(u"\n");
  PrintFormat(u"\r\nQuarn Defrag Boot Time Program");
  PrintFormat(u"\r\nDefragments the files Windows holds open while it runs\r\n");
}

const WCHAR* RunTargets(PatternList* targets, DefragJob* job, bool restore, INT32* restoreDone) {
  INT32 firstReport = 1;
  for (PatternList* node = targets; node != nullptr; node = node->next) {
    if (job->stop != 0) return u"\r\n";
    if (node->text == nullptr) continue;
    if (IsPathAccessible(node->text) == 0) {
      return u"\r\n\r\nEither invalid syntax or file not found or inaccessible. Please refer "
             u"help\r\nExiting...\r\n";
    }
    ResetForTarget(job);
    job->path = node->text;
    PrintFormat(u"\r\n\r\n\r\nAnalyzing %s", node->text);
    if (restore && *restoreDone == 0) {
      RestoreBootExecute(job, 1);
      *restoreDone = 1;
    }
    EnablePrivilege(kManageVolumePrivilege);
    EnablePrivilege(kBackupPrivilege);
    RunJob(job);
    if (job->reportLevel != 0 && job->stop == 0) {
      PrintFormat(u"\r\n\r\nMaking Log For %s\r\n", node->text);
      WriteHtmlReport(job, firstReport, job->reportLevel, u"- Boot Time Defrag Report");
      firstReport = 0;
    }
    ReleaseJobData(job, 0);
  }
  return u"\r\n";
}

INT32 BootProgramMain(INT32 argc, char** argv, char**, INT32) {
  NtInitializeRegistry(0);
  if (argc >= 2 && argv[1] != nullptr && std::strcmp(argv[1], "-AD") == 0) {
    RunAutoBootDefrag();
    NtTerminateProcess(NtCurrentProcess(), STATUS_SUCCESS);
    return 0;
  }
  auto* job = new (std::nothrow) DefragJob();
  if (job == nullptr) return 0;
  InitBootJob(job);
  PatternList* targets = NewPatternList();
  PrintBanner();

  const WCHAR* closing = u"\r\n Invalid Arguments\r\n";
  INT32 restoreDone = 0;
  EscWatcher watcher;
  if (targets != nullptr && ParseBootArguments(argc, argv, targets, job) == 1) {
    if (StartEscWatcher(job, &watcher)) PrintText(kEscHint);
    NtSetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED, nullptr);
    closing = RunTargets(targets, job, true, &restoreDone);
  }
  PrintFormat(closing);
  FreePathList(targets);
  PrintFormat(u"\r\n\r\n---X------------DONE------------X---");
  NtSetThreadExecutionState(ES_CONTINUOUS, nullptr);

  if (restoreDone == 0) RestoreBootExecute(job, 1);
  if (job->bootMode != 0) RestoreBootExecute(job, 2);
  StopEscWatcher(&watcher);  // the job outlives its watcher
  const INT32 afterAction = job->bootMode;
  ReleaseJobData(job, 1);
  delete job;
  DoAfterAction(afterAction);
  return 0;
}

}  // namespace boottime
