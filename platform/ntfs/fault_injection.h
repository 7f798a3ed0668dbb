// Stops the process at a chosen device write, for the crash tests.
//
// QUARN_FAULT_STOP_AFTER_WRITES=N in the environment makes the process end
// with _exit(kFaultExitCode) right after its N-th write to a volume or to a
// volume's journal (data, metadata, journal and journal-retire writes all
// count), as a process killed at that instant would: no destructor, no
// atexit hook, no flush runs.
//
// QUARN_FAULT_COUNT_FILE=PATH makes every volume's device, once it is closed
// (at unmount, or at the process's exit), write the writes counted so far in
// the process into PATH as a decimal number: after the process ends, PATH
// holds the number of writes of its whole run, the range of N a crash sweep
// steps through.
#pragma once

#include <cstdint>

namespace quarn::ntfs {

inline constexpr int kFaultExitCode = 86;

// Counts one completed device write; ends the process when the counter set
// by the environment is reached.
void CountDeviceWrite();

// Device writes counted so far in this process.
uint64_t DeviceWritesCounted();

// Writes DeviceWritesCounted() into the file named by QUARN_FAULT_COUNT_FILE
// (replacing it); nothing when the variable is not set. A file that cannot be
// written is reported on stderr.
void ReportDeviceWrites();

}  // namespace quarn::ntfs
