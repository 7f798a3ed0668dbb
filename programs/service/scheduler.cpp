/*
 * Decides each clock minute which schedule entries are due and queues them, and keeps the minute
 * and idle counters the rules depend on. SchedulerPass runs once per load interval, calls
 * ApplyDueRules when the minute changed, then measures the load and advances the counters;
 * ApplyDueRules sends each enabled entry to one rule by its type. StartScheduler must run first so
 * the first pass scans.
 */
#include "scheduler.h"

#include <cmath>

#include "due_rules.h"
#include "schedule_record.h"

namespace {

void ApplyRegular(SchedulerState* state, const ScheduleEntry& entry) {
  if (entry.Is(kValueRepeat, kSettingOn)) {
    ULONGLONG interval = IntervalMinutes(entry);
    std::lock_guard<std::mutex> counters(state->countersLock);
    // Example: an interval of 120 queues the entry at uptime minutes 120, 240 and so on; minute 0
    // never queues.
    if (interval != 0 && state->minuteCounter != 0 && state->minuteCounter % interval == 0)
      state->queue.QueueOnce(entry.name);
  }
  // The start-up flag holds only until the first pass ends, so EveryStartup entries are queued on
  // that first scan alone.
  if (state->startupFlag && entry.Is(kValueEveryStartup, kSettingOn)) state->queue.QueueOnce(entry.name);
}

void ApplyScreenSaver(SchedulerState* state, const ScheduleEntry& entry, const SYSTEMTIME& now,
                      const std::function<bool()>& screenSaverRunning) {
  if (!screenSaverRunning()) {
    // Forgetting the names when the screen saver stops lets the next screen-saver period queue
    // them again.
    state->screenSaverQueued.clear();
    return;
  }
  bool spaced = entry.Is(kValueSSR, kSettingOn) && !entry.Value(kValueDoneDaySS).empty() && !entry.Value(kValueSSRDays).empty();
  if (spaced && IsTooEarly(entry.Value(kValueDoneDaySS), entry.Value(kValueSSRDays), now)) return;
  if (state->screenSaverQueued.count(entry.name) != 0) return;
  // The name is remembered only when this call queued it; a name already in the queue is tried
  // again on later scans.
  if (state->queue.QueueOnce(entry.name)) state->screenSaverQueued.insert(entry.name);
}

void ApplyIdleTime(SchedulerState* state, const ScheduleEntry& entry, const SYSTEMTIME& now) {
  int factor = 0;
  // Every idle entry with a readable Factor overwrites the shared threshold, so the last one
  // scanned wins.
  if (TwoCharacterNumber(entry.Value(kValueFactor), &factor)) state->idleFactor = factor;
  int idleMinutes = 0;
  if (!TwoCharacterNumber(entry.Value(kValueIdleTime), &idleMinutes)) return;
  bool spaced = entry.Is(kValueITR, kSettingOn) && !entry.Value(kValueDoneDayIT).empty() && !entry.Value(kValueITRDays).empty();
  std::lock_guard<std::mutex> counters(state->countersLock);
  // Queued only in the minute the idle count equals IdleTime: with "10" at count 10, not at 11.
  if (idleMinutes < 0 || state->idleMinuteCounter != static_cast<ULONGLONG>(idleMinutes)) return;
  if (spaced && IsTooEarly(entry.Value(kValueDoneDayIT), entry.Value(kValueITRDays), now)) return;
  state->queue.QueueOnce(entry.name);
}

}  // namespace

void StartScheduler(SchedulerState* state, ULONGLONG uptimeMilliseconds, const SYSTEMTIME& now) {
  state->startupFlag = uptimeMilliseconds < kStartupWindowMilliseconds;
  state->firstPass = true;
  state->lastHour = now.wHour;
  state->lastMinute = now.wMinute;
  state->half = false;
}

void ApplyDueRules(SchedulerState* state, const std::vector<ScheduleEntry>& entries, const SYSTEMTIME& now,
                   const std::function<bool()>& screenSaverRunning) {
  for (const ScheduleEntry& entry : entries) {
    // Only an Enabled equal to the off setting skips the entry; a missing value leaves it active.
    if (entry.Is(kValueEnabled, kSettingOff)) continue;
    if (entry.Is(kValueRegular, kSettingOn)) {
      ApplyRegular(state, entry);
    } else if (entry.Is(kValueSSD, kSettingOn)) {
      ApplyScreenSaver(state, entry, now, screenSaverRunning);
    } else if (entry.Is(kValueITD, kSettingOn)) {
      ApplyIdleTime(state, entry, now);
    } else if (IsWeekOrMonthDue(entry, now)) {
      state->queue.QueueOnce(entry.name);
    }
  }
}

void SchedulerPass(SchedulerState* state, const SchedulerInputs& inputs) {
  bool newMinute = inputs.now.wHour != state->lastHour || inputs.now.wMinute != state->lastMinute;
  if (newMinute || state->firstPass) {
    state->firstPass = false;
    state->lastHour = inputs.now.wHour;
    state->lastMinute = inputs.now.wMinute;
    ApplyDueRules(state, inputs.entries(), inputs.now, inputs.screenSaverRunning);
  }
  state->startupFlag = false;
  {
    std::lock_guard<std::mutex> counters(state->countersLock);
    if (state->minuteCounter >= kMinuteCounterWrap) state->minuteCounter = 0;
  }
  double load = inputs.measureLoad();
  std::lock_guard<std::mutex> counters(state->countersLock);
  // A load that is not a number counts as busy.
  if (load <= static_cast<double>(state->idleFactor.load())) {
    // Two 30-second passes make a minute, so both counters advance on every other pass.
    if (state->half) ++state->idleMinuteCounter;
  } else {
    state->idleMinuteCounter = 0;
  }
  if (state->half) ++state->minuteCounter;
  state->half = !state->half;
}

SchedulerState& TheScheduler() {
  static SchedulerState* state = new SchedulerState;  // threads use it until the process ends
  return *state;
}
