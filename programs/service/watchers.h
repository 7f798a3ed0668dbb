// The run watchers: one thread per run that stops it when the status
// record's idle word is set, when the screen saver ends (screen-saver runs),
// or when the processor load rises above twice the threshold (idle-time runs).
#pragma once

#include <windows.h>

#include <atomic>

#include "defrag_job.h"
#include "schedule_entry.h"

enum class WatcherKind { stopFlag, screenSaver, cpuLoad };

inline constexpr DWORD kWatcherPollMilliseconds = 10000;
inline constexpr DWORD kWatcherLoadMilliseconds = 15000;

// The watcher a schedule entry's run gets: SSD "1" the screen-saver watcher,
// else ITD "1" the load watcher, else the stop-flag watcher.
WatcherKind ChooseWatcher(const ScheduleEntry& entry);

// One test of a watcher, made while the status mutex is held: true when the
// run must stop. The stop-flag watcher stops on idle 1; the screen-saver
// watcher also when no screen saver runs; the load watcher also when its
// sample was above twice the idle factor (a load that is not a number is not).
bool WatcherMustStop(WatcherKind kind, INT32 idle, bool screenSaverRunning, double load, int idleFactor);

struct WatcherContext {
  DefragJob* job;
  WatcherKind kind;
  // Set by the worker when the run has ended, so that a watcher never
  // outlives its run even when the status mutex cannot be had.
  std::atomic<bool> runEnded{false};
};

// The thread procedure; answers 0 when the watcher ends.
DWORD WINAPI RunWatcher(LPVOID context);
