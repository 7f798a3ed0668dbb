/*
 * Picks and runs the watcher of one run. RunWatcher loops until WatcherMustStop, tested under the
 * status mutex, answers true or the worker sets runEnded; either way it sets the job's stop word.
 * Only the non-load kinds sleep between tests, since GetCpuLoad already spends
 * kWatcherLoadMilliseconds sampling.
 */
#include "watchers.h"

#include "activity.h"
#include "schedule_record.h"
#include "scheduler.h"
#include "status_record.h"

WatcherKind ChooseWatcher(const ScheduleEntry& entry) {
  if (entry.Is(kValueSSD, kSettingOn)) return WatcherKind::screenSaver;
  if (entry.Is(kValueITD, kSettingOn)) return WatcherKind::cpuLoad;
  return WatcherKind::stopFlag;
}

bool WatcherMustStop(WatcherKind kind, INT32 idle, bool screenSaverRunning, double load, int idleFactor) {
  if (idle == 1) return true;
  if (kind == WatcherKind::screenSaver) return !screenSaverRunning;
  if (kind == WatcherKind::cpuLoad) return load > 2.0 * idleFactor;
  return false;
}

DWORD WINAPI RunWatcher(LPVOID argument) {
  auto* context = static_cast<WatcherContext*>(argument);
  SchedulerState& scheduler = TheScheduler();
  for (;;) {
    if (context->runEnded) {
      context->job->stop = 1;
      return 0;
    }
    double load = 0;
    int factor = scheduler.idleFactor;
    if (context->kind == WatcherKind::cpuLoad) {
      load = GetCpuLoad(kWatcherLoadMilliseconds);
      if (load > 2.0 * factor) {
        std::lock_guard<std::mutex> counters(scheduler.countersLock);
        // A busy sample resets the scheduler's idle-minute count at once, also when the status
        // mutex is not had in time below.
        scheduler.idleMinuteCounter = 0;
      }
    }
    bool stop = false;
    if (LockStatusRecord()) {
      AutoDefragStatus* status = StatusRecord();
      bool saver = context->kind == WatcherKind::screenSaver && IsScreenSaverRunning() != 0;
      stop = WatcherMustStop(context->kind, status->idle, saver, load, factor);
      if (stop) {
        // For the stop-flag watcher idle is already 1, the only case it stops on, so it is not
        // written again.
        if (context->kind != WatcherKind::stopFlag) status->idle = 1;
        context->job->stop = 1;
      }
      UnlockStatusRecord();
    }
    if (stop) return 0;
    if (context->kind != WatcherKind::cpuLoad) Sleep(kWatcherPollMilliseconds);
  }
}
