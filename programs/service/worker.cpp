#include "worker.h"

#include <atomic>
#include <mutex>

#include "calendar_day.h"
#include "entry_options.h"
#include "path_loop.h"
#include "pre_run_check.h"
#include "schedule_entry.h"
#include "schedule_record.h"
#include "scheduler.h"
#include "status_record.h"
#include "watchers.h"

namespace {

std::mutex runLock;  // guards currentJob against the stop control
DefragJob* currentJob = nullptr;
bool stopping = false;
bool keepAwake = true;

// Marks the record busy; 0 when the mutex is not had in time.
INT32 MarkRunStarted() {
  if (!LockStatusRecord()) return 0;
  StatusRecord()->idle = 0;
  StatusRecord()->running = 1;
  UnlockStatusRecord();
  return 1;
}

void MarkRunEnded() {
  AutoDefragStatus* status = StatusRecord();
  INT32 locked = LockStatusRecord();
  status->idle = 1;
  status->running = 0;
  if (locked) UnlockStatusRecord();
}

// "%04lu-%03lu" of the local date: the year and the day of the year from 0.
std::u16string RunDate() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  const int day = DayOfYear(now.wYear, now.wMonth, now.wDay);
  WCHAR text[32];
  swprintf(text, 32, u"%04lu-%03lu", static_cast<unsigned long>(now.wYear), static_cast<unsigned long>(day));
  return text;
}

// What the worker keeps of one run while the engine's loop runs its drives.
struct RunSteps {
  INT32 completed = 0;  // 1 once a drive ran to its end unstopped
};

void AnnounceDrive(DefragJob* job, void*) { SetStatusText(u"(%s) Analyzing...", job->path); }

void NoteDriveEnd(DefragJob* job, void* context) {
  if (job->stop.load() == 0 && job->runOutcome == kRunCompleted) static_cast<RunSteps*>(context)->completed = 1;
}

// Runs the drives of the list through the engine's per-path loop; a drive
// that fails its check ends the loop. Answers 1 when at least one drive ran
// to its end unstopped.
INT32 RunDrives(DefragJob* job, PatternList* head) {
  RunSteps steps;
  PathLoopHost host{};
  host.beforeRun = AnnounceDrive;
  host.afterPath = NoteDriveEnd;
  host.reportLevel = 3;
  host.reportCaption = kReportCaption;
  host.context = &steps;
  RunPathLoop(head, job, host);
  return steps.completed;
}

}  // namespace

void StopWorkerRuns() {
  std::lock_guard<std::mutex> guard(runLock);
  stopping = true;
  if (currentJob != nullptr) currentJob->stop = 1;
}

INT32 RunScheduleEntry(const std::u16string& name) {
  if (CheckCanRun(0, 1) != kRunAllowed) return 0;
  if (keepAwake) SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  auto* job = new DefragJob();
  {
    std::lock_guard<std::mutex> guard(runLock);
    if (stopping || !MarkRunStarted()) {
      delete job;
      return 0;
    }
    currentJob = job;
  }
  InitJob(job, 1);
  job->lowPriority = 1;
  job->reportLevel = 0;
  job->policy = kServiceRunPolicy;
  PatternList* head = NewPatternList();
  ScheduleEntry entry;
  // An entry deleted while it was queued runs no drive.
  bool present = ReadScheduleEntry(name, &entry);
  if (present && head != nullptr) ReadEntryOptions(entry, job, head);

  WatcherContext watcher{job, ChooseWatcher(entry)};
  HANDLE watcherThread = CreateThread(nullptr, 0, RunWatcher, &watcher, 0, nullptr);
  INT32 completed = head != nullptr ? RunDrives(job, head) : 0;

  // The run date only when a drive ran to its end: a run that did nothing
  // must not hold back the next one for days.
  if (job->stop == 0 && completed) {
    std::u16string date = RunDate();
    if (entry.Is(kValueSSD, kSettingOn)) WriteEntryValue(name, kValueDoneDaySS, date);
    if (entry.Is(kValueITD, kSettingOn)) WriteEntryValue(name, kValueDoneDayIT, date);
  }
  MarkRunEnded();
  watcher.runEnded = true;
  if (watcherThread != nullptr) {
    WaitForSingleObject(watcherThread, INFINITE);
    CloseHandle(watcherThread);
  }
  {
    std::lock_guard<std::mutex> guard(runLock);
    currentJob = nullptr;
  }
  if (head != nullptr) FreePathList(head);
  ReleaseJobData(job, 1);
  delete job;
  if (TheScheduler().queue.IsQueueEmpty()) {
    SetThreadExecutionState(ES_CONTINUOUS);
    keepAwake = true;
  } else {
    keepAwake = false;
  }
  SetStatusText(kStatusInactive);
  return 1;
}

DWORD WINAPI AutoDefragWorker(LPVOID) {
  for (;;) {
    std::u16string name;
    if (!TheScheduler().queue.DequeueEntry(&name)) {
      Sleep(kWorkerIdleMilliseconds);
      continue;
    }
    RunScheduleEntry(name);
  }
}
