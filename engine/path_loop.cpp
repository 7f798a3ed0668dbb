#include "path_loop.h"

#include "html_report.h"
#include "job_run.h"
#include "file_open.h"

namespace {

void Call(void (*step)(DefragJob*, void*), DefragJob* job, void* context) {
  if (step != nullptr) step(job, context);
}

// True when a node after node has a path to run (or to reject).
bool AnyPathAfter(const PatternList* node) {
  for (const PatternList* next = node->next; next != nullptr; next = next->next) {
    if (next->text != nullptr) return true;
  }
  return false;
}

}  // namespace

INT32 RunPathLoop(PatternList* list, DefragJob* job, const PathLoopHost& host) {
  if (job == nullptr) return kLoopEnded;
  INT32 firstSection = 1;
  for (PatternList* node = list; node != nullptr; node = node->next) {
    if (node->text == nullptr) continue;
    if (IsPathAccessible(node->text) == 0) {
      job->path = node->text;
      if (host.pathRejected == nullptr || host.pathRejected(job, host.context) == 0) return kLoopEnded;
      continue;
    }
    InitJob(job, 0);
    job->path = node->text;
    Call(host.beforeRun, job, host.context);
    RunJob(job);
    Call(host.afterRun, job, host.context);
    const bool stopped = job->stop.load() != 0;
    // A path whose volume could not be opened or measured was not analysed:
    // it gets no section of empty figures unless the host asks for one.
    const bool reportable = job->runOutcome == kRunCompleted || host.reportUnavailable == 1;
    if (!stopped && host.reportLevel != 0 && reportable) {
      Call(host.beforeReport, job, host.context);
      WriteHtmlReport(job, firstSection, host.reportLevel, host.reportCaption);
      firstSection = 0;
    }
    Call(host.afterPath, job, host.context);
    // Every host destroys the job heap once the loop returns, so the tree of
    // the path the loop ends with goes with the heap.
    if (stopped || !AnyPathAfter(node)) {
      ReleaseLastPathData(job);
    } else {
      ReleaseJobData(job, 0);
    }
    if (stopped) return kLoopEnded;
  }
  return kLoopCompleted;
}
