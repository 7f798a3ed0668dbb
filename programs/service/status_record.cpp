/*
 * Keeps the service's handles to the shared status record and its access to it. CreateStatusRecord
 * joins or creates the named mapping, writes the idle values into its view and then opens the
 * named mutex. LockStatusRecord and UnlockStatusRecord bracket the writes made by SetStatusText,
 * by ResetStatusRecord and by other code through StatusRecord().
 */
#include "status_record.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "kernel_object_names.h"

namespace {

// Stored only once the mapping, the view and the mutex were all had, so after any failure all
// three stay null and StatusRecord() answers nullptr.
HANDLE statusMapping = nullptr;
HANDLE statusMutex = nullptr;
AutoDefragStatus* statusView = nullptr;

void CopyText(WCHAR* target, const WCHAR* text) {
  DWORD length = 0;
  // Stops one unit short of kStatusTextChars so the terminator always fits: a text with no
  // terminator in its first kStatusTextChars units keeps kStatusTextChars - 1 of them.
  while (length + 1 < kStatusTextChars && text[length] != 0) {
    target[length] = text[length];
    ++length;
  }
  target[length] = 0;
}

void WriteIdleValues(AutoDefragStatus* status) {
  status->idle = 1;
  status->running = 0;
  status->quitTray = 0;
  CopyText(status->statusText, kStatusInactive);
}

}  // namespace

INT32 CreateStatusRecord() {
  // A second call keeps the first record and does not reset its values.
  if (statusView != nullptr) return 1;
  // Other programs' handles (the tray program, the pre-run checks) may keep
  // an earlier record alive: it is joined and reset.
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(AutoDefragStatus), kStatusMappingName);
  if (mapping == nullptr) return 0;
  // A view of the whole record fails on a smaller mapping of that name.
  auto* view = static_cast<AutoDefragStatus*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(AutoDefragStatus)));
  if (view == nullptr) {
    CloseHandle(mapping);
    return 0;
  }
  WriteIdleValues(view);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kStatusMutexName);
  if (mutex == nullptr) {
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    return 0;
  }
  statusMapping = mapping;
  statusMutex = mutex;
  statusView = view;
  return 1;
}

AutoDefragStatus* StatusRecord() { return statusView; }

INT32 LockStatusRecord() {
  if (statusMutex == nullptr) return 0;
  DWORD wait = WaitForSingleObject(statusMutex, kStatusWaitMilliseconds);
  return (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) ? 1 : 0;
}

void UnlockStatusRecord() { ReleaseMutex(statusMutex); }

void SetStatusText(const WCHAR* format, ...) {
  WCHAR* line = static_cast<WCHAR*>(std::malloc(kStatusTextChars * sizeof(WCHAR)));
  if (line == nullptr) return;
  va_list args;
  va_start(args, format);
  // _vsnwprintf answers -1 when the line does not fit into 1023 units.
  int length = _vsnwprintf(line, kStatusTextChars - 1, format, args);
  va_end(args);
  if (length >= 0 && statusView != nullptr) {
    // A line of exactly kStatusTextChars - 1 units gets no terminator from _vsnwprintf; this
    // writes it into the buffer's last unit.
    line[length] = 0;
    if (LockStatusRecord()) {
      CopyText(statusView->statusText, line);
      UnlockStatusRecord();
    }
  }
  std::free(line);
}

void ResetStatusRecord() {
  if (statusView == nullptr) return;
  INT32 locked = LockStatusRecord();
  statusView->idle = 1;
  statusView->running = 0;
  CopyText(statusView->statusText, kStatusInactive);
  if (locked) UnlockStatusRecord();
}
