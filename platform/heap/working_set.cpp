// SetProcessWorkingSetSize: Linux trims no working set on request.

#include "processes/process_object.h"
#include "win/errors.h"
#include "win/system.h"

// Validates and then succeeds without changing any limit. The handle must grant PROCESS_SET_QUOTA.
// Both sizes at (SIZE_T)-1 is a trim request, while -1 in only one of them, or a minimum above the
// maximum, sets ERROR_INVALID_PARAMETER.
BOOL SetProcessWorkingSetSize(HANDLE hProcess, SIZE_T dwMinimumWorkingSetSize,
                              SIZE_T dwMaximumWorkingSetSize) {
  if (!quarn::ProcessFromHandle(hProcess, PROCESS_SET_QUOTA)) return FALSE;
  const SIZE_T trim = static_cast<SIZE_T>(-1);
  bool trim_request = dwMinimumWorkingSetSize == trim && dwMaximumWorkingSetSize == trim;
  if (!trim_request && (dwMinimumWorkingSetSize == trim || dwMaximumWorkingSetSize == trim ||
                        dwMinimumWorkingSetSize > dwMaximumWorkingSetSize)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
