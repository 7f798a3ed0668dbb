// The boot-time program's entry and run loop.
//
// A request with an after-action (halt or restart) is one-shot: BootExecute
// gets its saved list back before the first target's work (or, when no
// target got that far, at the end), so that the machine does not halt or
// restart at every start. A request without one ("-s0", "-s0c" or no -s
// word) stays in BootExecute: the same run happens at every start of
// Windows until BootExecute is changed by other means.

#include <cstring>
#include <new>

#include "boot_program.h"
#include "engine_strings.h"
#include "html_report.h"
#include "job_run.h"
#include "native_engine_io.h"
#include "pass_switches.h"
#include "path_loop.h"

namespace boottime {

namespace {

constexpr const WCHAR kEscHint[] = u"\n\nYou can press ESC key any time to exit...  ";
constexpr const WCHAR kPathFailure[] =
    u"\r\n\r\nEither invalid syntax or file not found or inaccessible. Please refer help\r\nExiting...\r\n";

// The options as the words or the schedule set them. Each target starts
// from them: the passes a folder target leaves out stay on for a drive after
// it, and the per-path reset does not take the after-action.
struct TargetOptions {
  PassSwitches passes;
  INT32 bootMode;
};

// The loop's state between the host's steps.
struct BootLoop {
  TargetOptions options;
  bool restore;        // BootExecute is put back before the first target's work
  INT32* restoreDone;  // set once the first target passed its path check
  const WCHAR* closing;
};

TargetOptions OptionsOf(const DefragJob* job) {
  return {PassSwitchesOf(job), job->bootMode};
}

INT32 OnPathRejected(DefragJob*, void* context) {
  static_cast<BootLoop*>(context)->closing = kPathFailure;
  return 0;
}

void BeforeTarget(DefragJob* job, void* context) {
  auto* loop = static_cast<BootLoop*>(context);
  SetPassSwitches(loop->options.passes, job);
  job->bootMode = loop->options.bootMode;
  PrintFormat(u"\r\n\r\n\r\nAnalyzing %s", job->path);
  if (loop->restore && *loop->restoreDone == 0) {
    if (job->bootMode != 0) RestoreBootExecute(job, 1);
    loop->options.bootMode = job->bootMode;  // a failed restore cancels the after-action
    *loop->restoreDone = 1;
  }
  EnablePrivilege(kManageVolumePrivilege);
  EnablePrivilege(kShutdownPrivilege);
  EnablePrivilege(kBackupPrivilege);
}

void BeforeReport(DefragJob* job, void*) { PrintFormat(u"\r\n\r\nMaking Log For %s\r\n", job->path); }

// Halts or restarts as the after-action says; the privilege is enabled right
// before the call, so that an early end of the run halts as well as a late one.
void DoAfterAction(INT32 bootMode) {
  if (bootMode != 1 && bootMode != 2) return;
  EnablePrivilege(kShutdownPrivilege);
  NtShutdownSystem(bootMode == 1 ? ShutdownNoReboot : ShutdownReboot);
}

}  // namespace

void InitBootJob(DefragJob* job) {
  InitJob(job, 1);
  job->policy = kBootTimeRunPolicy;
  if (job->windowsDirectory == nullptr) return;
  // The system cannot be asked at boot time: the settings value, "\" when
  // it is missing. An installer may have written the folder with its
  // backslash (C:\Windows\); it gets no second one.
  ReadWindowsDirectory(job->windowsDirectory);
  const SIZE_T length = TextLength(job->windowsDirectory);
  if (length > 0 && job->windowsDirectory[length - 1] == u'\\') return;
  if (length + 1 < kJobTextChars) {
    job->windowsDirectory[length] = u'\\';
    job->windowsDirectory[length + 1] = 0;
  }
}

void PrintBanner() {
  PrintFormat(u"\n");
  PrintFormat(u"\r\nQuarn Defrag Boot Time Program");
  PrintFormat(u"\r\nDefragments the files Windows holds open while it runs\r\n");
}

const WCHAR* RunTargets(PatternList* targets, DefragJob* job, bool restore, INT32* restoreDone) {
  INT32 noRestore = 0;
  BootLoop loop{OptionsOf(job), restore, restoreDone != nullptr ? restoreDone : &noRestore, u"\r\n"};
  PathLoopHost host{};
  host.pathRejected = OnPathRejected;
  host.beforeRun = BeforeTarget;
  host.beforeReport = BeforeReport;
  host.reportLevel = job->reportLevel;
  host.reportUnavailable = 1;
  host.reportCaption = u"- Boot Time Defrag Report";
  host.context = &loop;
  RunPathLoop(targets, job, host);
  job->bootMode = loop.options.bootMode;
  return loop.closing;
}

INT32 BootProgramMain(INT32 argc, char** argv, char**, INT32) {
  SetEngineIo(&NativeEngineIo());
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

  if (restoreDone == 0 && job->bootMode != 0) RestoreBootExecute(job, 1);
  if (job->bootMode != 0) RestoreBootExecute(job, 2);
  StopEscWatcher(&watcher);  // the job outlives its watcher
  const INT32 afterAction = job->bootMode;
  ReleaseJobData(job, 1);
  delete job;
  DoAfterAction(afterAction);
  return 0;
}

}  // namespace boottime
