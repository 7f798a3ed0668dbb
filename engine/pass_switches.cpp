/*
 * Copies the four pass options between a DefragJob's integer flags and PassSwitches booleans. Any
 * nonzero flag reads as on, and writing back stores only 0 or 1.
 */
#include "pass_switches.h"

#include "defrag_job.h"

PassSwitches PassSwitchesOf(const DefragJob* job) {
  return {job->fillGaps != 0, job->optimizeDir != 0, job->freeSpace != 0, job->optimizeSystem != 0};
}

void SetPassSwitches(const PassSwitches& passes, DefragJob* job) {
  if (job == nullptr) return;
  job->fillGaps = passes.fillGaps ? 1 : 0;
  job->optimizeDir = passes.optimizeDir ? 1 : 0;
  job->freeSpace = passes.freeSpace ? 1 : 0;
  job->optimizeSystem = passes.optimizeSystem ? 1 : 0;
}
