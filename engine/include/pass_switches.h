// PassSwitches: which of the four optional passes a run makes, as a request,
// a schedule or a boot-time target chooses them. Each host keeps its other
// options beside it.
#pragma once

struct DefragJob;

struct PassSwitches {
  bool fillGaps = false;
  bool optimizeDir = true;     // a new job moves the directories to the front
  bool freeSpace = true;       // and frees the fast area behind them
  bool optimizeSystem = false;
};

// No pass chosen: what a schedule holds before its page is read.
inline constexpr PassSwitches kNoPasses{false, false, false, false};

// The switches a job holds (a switch is on when its field is not 0).
PassSwitches PassSwitchesOf(const DefragJob* job);

// Sets the job's four switches to 1 or 0; a null job is left alone.
void SetPassSwitches(const PassSwitches& passes, DefragJob* job);
