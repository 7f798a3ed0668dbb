// GetProcessTimes.

#include "processes/process_object.h"
#include "win/errors.h"
#include "win/system.h"

namespace {

// Splits a 64-bit FILETIME count into its low and high 32-bit halves. A null out pointer is
// skipped, so callers may ask for any subset of the times.
void Store(uint64_t value, LPFILETIME out) {
  if (out == nullptr) return;
  out->dwLowDateTime = static_cast<DWORD>(value);
  out->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

}  // namespace

BOOL GetProcessTimes(HANDLE hProcess, LPFILETIME lpCreationTime, LPFILETIME lpExitTime,
                     LPFILETIME lpKernelTime, LPFILETIME lpUserTime) {
  std::shared_ptr<quarn::ProcessObject> process = quarn::ProcessFromHandle(
      hProcess, PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION);
  // ProcessFromHandle has already set the last error, for a bad handle or one lacking both query
  // rights.
  if (!process) return FALSE;
  quarn::ProcessObject::Times times;
  process->ReadTimes(&times);
  Store(times.creation, lpCreationTime);
  // This stays 0 while the process runs.
  Store(times.exit, lpExitTime);
  Store(times.kernel, lpKernelTime);
  Store(times.user, lpUserTime);
  return TRUE;
}
