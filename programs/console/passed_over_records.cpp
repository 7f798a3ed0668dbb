// The line on stderr that tells a user with a damaged volume how many MFT
// records the analysis could not read and why; the report on stdout counts
// only the files it did read.
#include <cstdio>
#include <string>

#include "console_program.h"
#include "mft_record_fault.h"

namespace {

// Slots that hold no file are no damage: they are not told.
bool IsDamage(MftRecordFault reason) {
  return reason != MftRecordFault::kNone && reason != MftRecordFault::kNeverWritten &&
         reason != MftRecordFault::kNotInUse;
}

}  // namespace

void PrintPassedOverRecords(const DefragJob* job) {
  ULONGLONG total = 0;
  std::string reasons;
  for (SIZE_T i = 0; i < kMftRecordFaultCount; ++i) {
    const MftRecordFault reason = static_cast<MftRecordFault>(i);
    const ULONGLONG count = job->mftRecordFaults[i];
    if (count == 0 || !IsDamage(reason)) continue;
    total += count;
    if (!reasons.empty()) reasons += ", ";
    reasons += std::to_string(count) + " " + MftRecordFaultText(reason);
  }
  if (total == 0) return;
  std::fflush(stdout);
  fprintf_s(stderr, "QuarnDC: the analysis of %S passed over %I64u damaged MFT record%s (%s)\n", job->path,
            total, total == 1 ? "" : "s", reasons.c_str());
}
