// Stops the process at a chosen device write, for the crash tests; and, when
// asked, makes the stop a power loss.
//
// QUARN_FAULT_STOP_AFTER_WRITES=N in the environment makes the process end
// with _exit(kFaultExitCode) right after its N-th write to a volume or to a
// volume's journal (data, metadata, journal and journal-retire writes all
// count, each DeviceWrite of device_file_ops.h), as a process killed at that
// instant would: no destructor, no atexit hook, no flush runs.
//
// QUARN_FAULT_POWER_LOSS makes that stop a power loss of a disk with a
// write-back cache (write_back_model.h): what the process wrote to the volume
// and the journal but did not sync, and the folder entries it made or removed
// but did not sync, are lost before the process ends. "all" loses every such
// change; a number above 0 seeds a draw that keeps or loses each unsynced
// sector, size change and folder entry on its own (torn writes among them).
//
// QUARN_FAULT_FAIL_WRITES=N makes the N-th device write and every one after
// it fail with EIO, as a disk that went bad would; QUARN_FAULT_FAIL_WRITES=N:ENOSPC
// makes them fail with ENOSPC, as a disk that is full. A failed write is not
// counted as a write.
//
// QUARN_FAULT_COUNT_FILE=PATH makes every volume's device, once it is closed
// (at unmount, or at the process's exit), write the writes counted so far in
// the process into PATH as a decimal number: after the process ends, PATH
// holds the number of writes of its whole run, the range of N a crash sweep
// steps through.
#pragma once

#include <cstdint>

namespace quarn::ntfs {

class WriteBackModel;

inline constexpr int kFaultExitCode = 86;

// Counts one completed device write; ends the process when the counter set
// by the environment is reached (losing the unsynced changes first when
// QUARN_FAULT_POWER_LOSS asks for it).
void CountDeviceWrite();

// The errno the next device write is to fail with (QUARN_FAULT_FAIL_WRITES),
// 0 when it is to be made.
int InjectedWriteError();

// Device writes counted so far in this process.
uint64_t DeviceWritesCounted();

// Writes DeviceWritesCounted() into the file named by QUARN_FAULT_COUNT_FILE
// (replacing it); nothing when the variable is not set. A file that cannot be
// written is reported on stderr.
void ReportDeviceWrites();

// The model that watches the device's files when QUARN_FAULT_POWER_LOSS is
// set, else nullptr. A value that is neither "all" nor a number above 0 is
// reported on stderr and ends the process with exit code 2: a sweep must not
// run with another fault than it asked for.
WriteBackModel* PowerLossModel();

}  // namespace quarn::ntfs
