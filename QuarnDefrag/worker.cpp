/*
 * Runs one Analyse or Start request on its own thread. DriveRows is a locked copy of the drive
 * list's texts and ticks, which the worker reads row by row. Each selected row goes through
 * RunDrive, which draws the map, runs the engine and writes a report section. The job's stop value
 * steers the work: nonzero skips or ends it, and -1 means the window is closing and the thread
 * leaves at once. All window work is posted through the main window link.
 */
#include "worker.h"

#include <cstdlib>

#include "file_tree.h"
#include "engine_hooks.h"
#include "html_report.h"
#include "job_run.h"
#include "pre_run_check.h"
#include "registry_names.h"
#include "run_state.h"
#include "settings.h"
#include "utf16_text.h"
#include "volume_layer.h"
#include "window_link.h"
#include "window_texts.h"

void DriveRows::Set(std::vector<std::u16string> rowTexts, std::vector<bool> selected) {
  std::lock_guard guard(lock_);
  texts_ = std::move(rowTexts);
  selected_ = std::move(selected);
}

size_t DriveRows::Count() const {
  std::lock_guard guard(lock_);
  return texts_.size();
}

bool DriveRows::SelectedRow(size_t j, std::u16string* rowText) const {
  std::lock_guard guard(lock_);
  // Returns false for an unselected row or an index past either vector, so a list that shrank
  // since Count simply yields no more rows.
  if (j >= texts_.size() || j >= selected_.size() || !selected_[j]) return false;
  *rowText = texts_[j];
  return true;
}

DriveRows& WorkerDriveRows() {
  static DriveRows rows;
  return rows;
}

namespace {

void Post(std::function<void()> fn) { MainWindowLink().Post(std::move(fn)); }

// Frees the job, once the window can no longer reach it.
void ReleaseJob(DefragJob* job) {
  // Cleared first, so a Stop from the window cannot write into the job while it is being freed.
  TheRunState().job.Clear();
  ReleaseJobData(job, 1);
  delete job;
}

// Paints the final layout: every record with an open path, in ascending
// first-cluster order, as its run left it.
void ReplayFinalLayout(DefragJob* job) {
  for (FileRecord* record = FirstFileRecord(job->fileTree); record != nullptr;
       record = NextFileRecord(record)) {
    if (job->stop.load() != 0) return;
    if (record->openPath != nullptr)
      OnFileFinished(record, 0, record->clusters, job, record->defragmented);
  }
}

// Runs one selected drive: a stopped request still empties the map for it
// but runs nothing. Answers false when the window is closing (the thread
// must end without another step).
bool RunDrive(size_t row, const std::u16string& rowText, DefragJob* job, bool* firstSection) {
  RunState& run = TheRunState();
  if (job->stop.load() == -1) return false;
  run.status.SetMarquee(true);
  run.canvas->DrawEmptyGrid();
  run.ClearCells();
  InitJob(job, 0);
  std::u16string drive = DriveOfRowText(rowText);
  run.status.SetPane0(AnalysingText(drive));
  // job->path points into the local drive string, and it is reset before each return so it never
  // outlives that string.
  job->path = drive.c_str();
  // An inaccessible drive counts as stopped: nothing runs, progress goes to 0, and no report
  // section or map is stored.
  if (IsPathAccessible(job->path) == 0) job->stop = 1;
  if (job->stop.load() == 0) RunJob(job);
  if (job->stop.load() == -1) {
    job->path = nullptr;
    return false;
  }
  if (job->stop.load() != 0) run.status.SetProgress(0);
  if (job->stop.load() == 0) {
    // Only the first section written gets 1.
    WriteHtmlReport(job, *firstSection ? 1 : 0, 3, u" ");
    *firstSection = false;
    run.canvas->StoreMap(static_cast<int>(row));
  }
  if (job->analyzeOnly != 1) {
    run.ClearCells();
    run.canvas->DrawEmptyGrid();
    if (job->fileTree != nullptr && job->stop.load() == 0) ReplayFinalLayout(job);
  }
  ReleaseJobData(job, 0);
  job->path = nullptr;
  return true;
}

}  // namespace

void AnalyzeDefragThread(DefragJob* job, RequestOptions options, WorkerWindow window) {
  RunState& run = TheRunState();
  // A low battery refuses before the system is kept awake. Another running defragmenter refuses
  // after that call, so it is undone with ES_CONTINUOUS alone.
  INT32 verdict = CheckCanRun(0, 0);
  if (verdict == kRunBatteryLow) {
    ReleaseJob(job);
    Post([window] { window.requestEnded(kRunBatteryLow, false, false); });
    return;
  }
  SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
  if (verdict == kRunOtherDefragRunning) {
    SetThreadExecutionState(ES_CONTINUOUS);
    ReleaseJob(job);
    Post([window] { window.requestEnded(kRunOtherDefragRunning, false, false); });
    return;
  }
  Post([window] { window.selectMapPage(); });
  ApplyRequestOptions(options, job);

  WCHAR* reportPath = ReportFilePath();
  bool firstSection = true;
  size_t rows = WorkerDriveRows().Count();
  for (size_t j = 0; j < rows; ++j) {
    std::u16string rowText;
    if (!WorkerDriveRows().SelectedRow(j, &rowText)) continue;
    if (!RunDrive(j, rowText, job, &firstSection)) {
      // The window is closing: nothing of it is touched any more.
      std::free(reportPath);
      SetThreadExecutionState(ES_CONTINUOUS);
      ReleaseJob(job);
      return;
    }
  }

  // Read before stop is set to 1 below.
  bool stopped = job->stop.load() != 0;
  std::u16string report = Utf16FromBuffer(reportPath);
  std::free(reportPath);
  Post([window, report] { window.navigateReport(report); });
  if (!stopped) Post([window] { window.selectReportPage(); });
  job->stop = 1;
  bool analyzeOnly = options.analyzeOnly;
  ReleaseJob(job);
  run.status.SetPane0(ReadyText());
  run.status.SetPane1(u" ");
  SetThreadExecutionState(ES_CONTINUOUS);

  // The countdown follows only a defragmentation run with shutdown-when-done set. Otherwise the
  // resize notice shows while its setting is still empty.
  bool countdown = !analyzeOnly && run.shutdownWhenDone.load();
  bool notice = false;
  if (!countdown) {
    WCHAR value[100];
    ReadSetting(kSubkeyNone, kValueResizeInfo, value, 100, u"");
    notice = value[0] == 0;
  }
  Post([window, countdown, notice] { window.requestEnded(0, countdown, notice); });
}
