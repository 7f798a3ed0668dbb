#include "worker.h"

#include <cstdlib>

#include "engine_hooks.h"
#include "file_tree.h"
#include "html_report.h"
#include "path_loop.h"
#include "pattern_list.h"
#include "pre_run_check.h"
#include "registry_names.h"
#include "run_state.h"
#include "settings.h"
#include "utf16_text.h"
#include "window_channel.h"
#include "window_texts.h"
#include "record_path.h"

namespace {

void Post(std::function<void()> fn) { MainWindowChannel().Post(std::move(fn)); }

// Frees the job, once the window can no longer reach it.
void ReleaseJob(DefragJob* job) {
  TheRunState().job.Clear();
  ReleaseJobData(job, 1);
  delete job;
}

// What the window's steps around each drive of the path loop share: the
// selected drives in the order the loop takes them.
struct DriveSteps {
  const std::vector<SelectedDrive>* drives;
  size_t next = 0;          // the drive the loop turns to next
  bool analyzeOnly = false;
  bool ranToEnd = false;    // the current drive's RunJob returned unstopped

  const SelectedDrive& Advance() { return (*drives)[next++]; }
  const SelectedDrive& Current() const { return (*drives)[next - 1]; }
};

// Sets the stop flag to 1 unless the window is closing (-1), which must stay.
void StopUnlessClosing(DefragJob* job) {
  int32_t running = 0;
  job->stop.compare_exchange_strong(running, 1);
}

// The map emptied and the analysing text shown for the drive the loop turns to.
void BeginDrive(const std::u16string& drive) {
  RunState& run = TheRunState();
  run.status.SetMarquee(true);
  run.canvas->DrawEmptyGrid();
  run.ClearCells();
  run.status.SetPane0(AnalysingText(drive));
}

// After a Start run the map starts empty again; unless the run was stopped,
// the final layout is painted into it: every record with an open path, in
// ascending first-cluster order, as its run left it.
void ShowFinalLayout(DefragJob* job) {
  RunState& run = TheRunState();
  run.ClearCells();
  run.canvas->DrawEmptyGrid();
  if (job->fileTree == nullptr) return;
  for (FileRecord* record = FirstFileRecord(job->fileTree); record != nullptr;
       record = NextFileRecord(record)) {
    if (job->stop.load() != 0) return;
    if (HasOpenPath(record) == 1)
      OnFileFinished(record, 0, record->clusters, job, record->defragmented);
  }
}

// A drive that does not open ends the request as Stop does, with no message.
INT32 RejectDrive(DefragJob* job, void* context) {
  auto* steps = static_cast<DriveSteps*>(context);
  const SelectedDrive& drive = steps->Advance();
  if (job->stop.load() == -1) return 0;
  BeginDrive(drive.drive);
  StopUnlessClosing(job);
  TheRunState().status.SetProgress(0);
  if (!steps->analyzeOnly) ShowFinalLayout(job);
  return 0;
}

void BeforeDrive(DefragJob* job, void* context) {
  auto* steps = static_cast<DriveSteps*>(context);
  const SelectedDrive& drive = steps->Advance();
  if (job->stop.load() == -1) return;
  BeginDrive(drive.drive);
}

void AfterDrive(DefragJob* job, void* context) {
  auto* steps = static_cast<DriveSteps*>(context);
  steps->ranToEnd = job->stop.load() == 0;
  if (job->stop.load() == 1) TheRunState().status.SetProgress(0);
}

// Once its report section is written: the drive's map is kept in its row's
// stored map, then a Start run shows the final layout.
void AfterDriveReport(DefragJob* job, void* context) {
  auto* steps = static_cast<DriveSteps*>(context);
  // The window is closing: nothing of it is touched any more.
  if (job->stop.load() == -1) return;
  if (steps->ranToEnd) TheRunState().canvas->StoreMap(static_cast<int>(steps->Current().row));
  if (!steps->analyzeOnly) ShowFinalLayout(job);
}

// The selected drives as the path loop's list (job heap); nullptr when the
// heap cannot give it.
PatternList* DriveList(const std::vector<SelectedDrive>& drives) {
  PatternList* head = NewPatternList();
  PatternList* last = head;
  for (const SelectedDrive& drive : drives) {
    if (last == nullptr) break;
    last = AddPatternEntry(last, drive.drive.c_str());
  }
  if (last == nullptr) {
    FreePathList(head);
    return nullptr;
  }
  return head;
}

// Runs the drives through the engine's per-path loop with the window's steps
// around each; the report sections are the most detailed ones.
void RunDrives(DefragJob* job, const std::vector<SelectedDrive>& drives, bool analyzeOnly) {
  PatternList* list = DriveList(drives);
  if (list == nullptr) return;
  DriveSteps steps;
  steps.drives = &drives;
  steps.analyzeOnly = analyzeOnly;
  PathLoopHost host{};
  host.pathRejected = RejectDrive;
  host.beforeRun = BeforeDrive;
  host.afterRun = AfterDrive;
  host.afterPath = AfterDriveReport;
  host.reportLevel = 3;
  host.reportCaption = u" ";
  host.context = &steps;
  RunPathLoop(list, job, host);
  job->path = nullptr;
  FreePathList(list);
}

}  // namespace

void AnalyzeDefragThread(DefragJob* job, RequestOptions options, std::vector<SelectedDrive> drives,
                         WorkerWindow window) {
  RunState& run = TheRunState();
  INT32 verdict = CheckCanRun(0, 0);
  if (verdict == kRunBatteryLow) {
    ReleaseJob(job);
    RequestEnd refused;
    refused.refused = kRunBatteryLow;
    Post([window, refused] { window.requestEnded(refused); });
    return;
  }
  SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
  if (verdict == kRunOtherDefragRunning) {
    SetThreadExecutionState(ES_CONTINUOUS);
    ReleaseJob(job);
    RequestEnd refused;
    refused.refused = kRunOtherDefragRunning;
    Post([window, refused] { window.requestEnded(refused); });
    return;
  }
  Post([window] { window.selectMapPage(); });
  ApplyRequestOptions(options, job);

  RunDrives(job, drives, options.analyzeOnly);
  if (job->stop.load() == -1) {
    // The window is closing: nothing of it is touched any more.
    SetThreadExecutionState(ES_CONTINUOUS);
    ReleaseJob(job);
    return;
  }

  RequestEnd end;
  end.showReport = job->stop.load() == 0;
  WCHAR* reportPath = ReportFilePath();
  end.report = Utf16FromBuffer(reportPath);
  std::free(reportPath);
  job->stop = 1;
  ReleaseJob(job);
  run.status.SetPane0(ReadyText());
  run.status.SetPane1(u" ");
  SetThreadExecutionState(ES_CONTINUOUS);

  end.showCountdown = !options.analyzeOnly && run.shutdownWhenDone.load();
  if (!end.showCountdown) {
    WCHAR value[100];
    ReadSetting(kSubkeyNone, kValueResizeInfo, value, 100, u"");
    end.showResizeNotice = value[0] == 0;
  }
  Post([window, end] { window.requestEnded(end); });
}
