// The scheduler loop: once per clock minute it reads the automatic schedules
// and queues the due ones for the worker; every pass measures the processor
// load over 30 seconds, which paces the loop, and keeps the service's uptime
// in minutes and the count of consecutive idle minutes.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "due_queue.h"
#include "schedule_entry.h"

inline constexpr ULONGLONG kMinuteCounterWrap = 1440000;  // 1000 days of minutes
inline constexpr ULONGLONG kStartupWindowMilliseconds = 300000;
inline constexpr DWORD kSchedulerLoadMilliseconds = 30000;
inline constexpr int kDefaultIdleFactor = 5;

struct SchedulerState {
  // The counters lock guards the two counters (the load watcher takes it
  // too). The only nesting: the counters lock, then the queue's lock.
  std::mutex countersLock;
  ULONGLONG minuteCounter = 0;
  ULONGLONG idleMinuteCounter = 0;
  std::atomic<int> idleFactor{kDefaultIdleFactor};
  DueQueue queue;

  // The loop's own state.
  bool startupFlag = false;
  bool firstPass = true;
  WORD lastHour = 0, lastMinute = 0;
  bool half = false;
  // The screen-saver entries queued during the current screen-saver period,
  // by name (a position in the enumeration shifts when schedules change).
  std::set<std::u16string> screenSaverQueued;
};

// What one pass takes from the world.
struct SchedulerInputs {
  SYSTEMTIME now{};                                     // the local time
  std::function<std::vector<ScheduleEntry>()> entries;  // reads the schedules
  std::function<bool()> screenSaverRunning;
  std::function<double()> measureLoad;                  // blocks for the pass's interval
};

// Sets the start-up flag from the machine's uptime (64-bit milliseconds)
// and forces a scan on the first pass.
void StartScheduler(SchedulerState* state, ULONGLONG uptimeMilliseconds, const SYSTEMTIME& now);

// One pass of the loop: scan when the minute changed, clear the start-up flag, wrap the uptime counter, measure the load, count
// idle minutes and the uptime.
void SchedulerPass(SchedulerState* state, const SchedulerInputs& inputs);

// The due rules over the entries in order; queues what is due.
void ApplyDueRules(SchedulerState* state, const std::vector<ScheduleEntry>& entries, const SYSTEMTIME& now,
                   const std::function<bool()>& screenSaverRunning);

// The service-main thread's loop: lowers the process to idle priority,
// creates the status record, starts the worker and loops on the machine's
// clock and processor times. Never returns.
[[noreturn]] void SchedulerLoop();

// The process's scheduler (the worker and the watchers share it).
SchedulerState& TheScheduler();
