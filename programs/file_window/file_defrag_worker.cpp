#include "file_defrag_worker.h"

#include <new>

#include "argument_spaces.h"
#include "boot_request.h"
#include "defrag_job.h"
#include "file_window_command_line.h"
#include "window_requests.h"
#include "file_window_state.h"
#include "file_window_texts.h"
#include "file_window_status.h"
#include "path_loop.h"
#include "utf16_text.h"
#include "shutdown_restart.h"

namespace {

// A boot-time request: BootExecute gets it and the machine restarts without
// asking; the window is never shown.
void HandleBootTimeRequest(PatternList* head, DefragJob* job) {
  if (HasSpaceInArguments() == 1) {
    ShowWorkerMessage(kSpaceNotAllowedMessage);
  } else if (ScheduleBootTimeRun(job, head, job->bootMode - 1) == 1) {
    ShutdownOrRestart(2);
  } else {
    ShowWorkerMessage(kInstallationProblemMessage);
  }
  job->stop = 1;
}

// A path that does not open ends the run: the window goes away before the
// box shows, and the later paths are skipped.
INT32 RejectPath(DefragJob* job, void*) {
  ShowFileWindow(false);
  ShowWorkerMessage(kPathErrorMessage);
  job->stop = 1;
  return 0;
}

// Each path starts under the marquee, its analysis named in pane 0 and title.
void AnnouncePath(DefragJob* job, void*) {
  WindowStatus& view = TheFileWindowStatus();
  view.SetMarquee(true);
  const std::u16string path = Utf16FromBuffer(job->path);
  view.SetPane0(AnalysingPathText(path));
  view.SetTitle(AnalysingPathTitle(path));
}

// Every path in turn, in the window.
void RunPaths(PatternList* head, DefragJob* job) {
  SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
  ShowFileWindow(true);
  PathLoopHost host{};
  host.pathRejected = RejectPath;
  host.beforeRun = AnnouncePath;
  host.reportLevel = job->reportLevel;
  host.reportCaption = kFileReportCaption;
  RunPathLoop(head, job, host);
}

// The end of every request: the bar stops at 100 under the product's name;
// a finished run offers the report and the window stays, anything else
// closes it. A closing window (-1) is told nothing.
void EndRequest(PatternList* head, DefragJob* job) {
  const int32_t stop = job->stop.load();
  WindowStatus& view = TheFileWindowStatus();
  if (stop != -1) {
    view.SetTitle(kProductTitle);
    view.SetMarquee(false);
    view.SetProgress(100);
  }
  if (stop == 0) {
    view.SetCaption(kReportCaption);
    job->stop = 1;
    view.SetPane0(FileWindowDoneText());
    view.SetPane1(u" ");
  }
  SetCurrentJob(nullptr);
  FreePathList(head);
  ReleaseJobData(job, 1);
  delete job;
  SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
  SetThreadExecutionState(ES_CONTINUOUS);
  if (stop != 0 && stop != -1) CloseFileWindow();
}

}  // namespace

void FileDefragWorker(const std::vector<std::u16string>& words) {
  DefragJob* job = new (std::nothrow) DefragJob();
  if (job == nullptr) {
    CloseFileWindow();
    return;
  }
  InitJob(job, 1);
  SetCurrentJob(job);
  PatternList* head = NewPatternList();
  const INT32 parsed = head != nullptr ? ParseCommandLine(words, head, job) : 0;
  // "-?" and "-exf" have ended the request themselves (the stop flag is set).
  if (job->stop.load() == 0) {
    if (parsed == 0 || head->next == nullptr) {
      ShowWorkerMessage(kInvalidArgumentsMessage);
      job->stop = 1;
    } else if (job->bootMode >= 1 && job->bootMode <= 3) {
      HandleBootTimeRequest(head, job);
    } else {
      RunPaths(head, job);
    }
  }
  EndRequest(head, job);
}
