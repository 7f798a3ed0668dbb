// The passes of a run in the order they run, each with the stage that ends
// it, the job option that switches it on, the function that runs it, the
// steps its progress counts and the name the hosts show for it. The job run,
// the stage progress and every host's hooks read this one table.
#pragma once

#include <span>

#include <windows.h>

#include "defrag_job.h"

// One counted step of a pass: UpdateStageProgress(countedStage) adds one to
// the step's counter, whose percentage of total (in 64-bit integers) plus
// base is shown under the pass's stage, held at top until the stage ends.
struct PassStep {
  INT32 countedStage;
  ULONGLONG (*total)(const DefragJob* job);  // 0: the step counts nothing
  ULONGLONG base;
  ULONGLONG top;
};

inline constexpr size_t kMaxPassSteps = 2;

struct PassEntry {
  INT32 stage;                // the StageId that ends the pass, as the hosts see it
  INT32 DefragJob::*option;   // the switch, compared with 1; nullptr: the pass always runs
  INT32 driveRootOnly;        // 1: only the root of a volume runs the pass
  INT32 endsRun;              // 1: no pass follows once this one has run
  void (*run)(DefragJob* job);
  PassStep steps[kMaxPassSteps];
  size_t stepCount;
  const WCHAR* label;  // "Defragmenting": the progress line's name; nullptr: none is shown
};

// Every pass, in the order RunPasses runs them.
std::span<const PassEntry> Passes();

// The pass that ends with stage (0, 1, 2, 5, 6 or 7); nullptr for any other
// number, the two counted steps of the system pass (3 and 4) included.
const PassEntry* PassOfStage(INT32 stage);

// The pass whose step counts under countedStage, and that step through step;
// nullptr (step untouched) when no pass counts under that number.
const PassEntry* PassOfCountedStage(INT32 countedStage, const PassStep** step);

// 1 when the job runs the pass on its path: its option is 1 (or it has none)
// and, for a pass of volume roots only, the path is the root of its volume.
// The analysis counts as enabled only in an analyse-only job (otherwise the
// defragment pass runs it first). Read after RunJob has cleared the options
// that do not apply to the path.
INT32 PassIsEnabled(const PassEntry& pass, const DefragJob* job);

// The first pass that the job will run after the pass of stage, for the
// hosts' "next pass" announcements; nullptr when stage's pass ends the run,
// no later pass is enabled, the volume was found damaged (no pass follows
// its analysis), or stage names no pass.
const PassEntry* NextPassToRun(INT32 stage, const DefragJob* job);
