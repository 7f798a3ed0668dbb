// The Analyse and Start worker: one thread per request runs the engine's
// per-path loop over the selected drives in list order, so that each drive
// gets its report section; the window's own steps around each drive keep its
// map. It reaches the window only through posted functions.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "defrag_job.h"
#include "request_options.h"

// A selected row of the drive list when the request started: the row (its
// stored map) and its drive ("C:").
struct SelectedDrive {
  size_t row;
  std::u16string drive;
};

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
// (InitJob(job, 1) done) and made the current job, for the drives selected
// when the request started. The worker owns the job from here on and frees
// it at the end.
void AnalyzeDefragThread(DefragJob* job, RequestOptions options, std::vector<SelectedDrive> drives,
                         WorkerWindow window);
