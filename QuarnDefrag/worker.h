// The Analyse and Start worker: one thread per request runs the engine on
// every selected drive in list order, writes each drive's report section and
// keeps its map. It reaches the window only through posted functions.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "defrag_job.h"
#include "request_options.h"

// The drive list as the worker sees it: the window thread writes it at every
// change of the list or its selection, the worker reads it row by row.
class DriveRows {
 public:
  void Set(std::vector<std::u16string> rowTexts, std::vector<bool> selected);
  size_t Count() const;
  // Row j's column-0 text when row j is selected now; false otherwise.
  bool SelectedRow(size_t j, std::u16string* rowText) const;

 private:
  mutable std::mutex lock_;
  std::vector<std::u16string> texts_;
  std::vector<bool> selected_;
};

DriveRows& WorkerDriveRows();

// What the worker asks of the window, each run on the window thread.
struct WorkerWindow {
  std::function<void()> selectMapPage;         // sub-tab item 0
  std::function<void()> selectReportPage;      // sub-tab item 1
  std::function<void(const std::u16string&)> navigateReport;  // the report file's path
  // The request ended: controls back to idle; refused tells why it never ran
  // (0, or the pre-run check's code 4 or 3); showCountdown asks for the
  // shutdown countdown, showResizeNotice for the resize notice.
  std::function<void(int refused, bool showCountdown, bool showResizeNotice)> requestEnded;
};

// The thread body of one request on job, which the window thread made
// (InitJob(job, 1) done) and made the current job. The worker owns the job
// from here on and frees it at the end.
void AnalyzeDefragThread(DefragJob* job, RequestOptions options, WorkerWindow window);
