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
// How a request ended, for the window thread, which takes its steps in this
// order: controls back to idle; the report page pointed at the report file
// (report), and shown when showReport; then the follow-up dialog.
struct RequestEnd {
  int refused = 0;            // why it never ran: 0, or the pre-run check's code 4 or 3
  std::u16string report;      // the report file's path; empty when it never ran
  bool showReport = false;    // the run was not stopped
  bool showCountdown = false;  // the shutdown countdown follows
  bool showResizeNotice = false;
};

struct WorkerWindow {
  std::function<void()> selectMapPage;  // sub-tab item 0
  std::function<void(const RequestEnd&)> requestEnded;
};

// The thread body of one request on job, which the window thread made
// (InitJob(job, 1) done) and made the current job, for the drives selected
// when the request started. The worker owns the job from here on and frees
// it at the end.
void AnalyzeDefragThread(DefragJob* job, RequestOptions options, std::vector<SelectedDrive> drives,
                         WorkerWindow window);
