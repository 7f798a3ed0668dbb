// NtClose, the native events and waits: the handle table, events and
// dispatcher of the Win32 side (event_object.h, waitable.h).

#include <vector>

#include "sync/event_object.h"
#include "nt/objects.h"
#include "nt/status.h"
#include "nt/system.h"
#include "win/errors.h"
#include "win/handles.h"
#include "win/sync.h"

namespace {

// A native time-out as the milliseconds of a Win32 wait: null is INFINITE,
// a negative value is relative, a positive one an absolute system time.
DWORD Milliseconds(const LARGE_INTEGER* timeout) {
  if (timeout == nullptr) return INFINITE;
  LONGLONG units = timeout->QuadPart;
  if (units > 0) {
    LARGE_INTEGER now;
    NtQuerySystemTime(&now);
    units = now.QuadPart - units;  // negative while the moment lies ahead
    if (units > 0) units = 0;
  }
  const unsigned long long wait = (static_cast<unsigned long long>(-units) + 9999) / 10000;
  return wait >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(wait);
}

// A WAIT_* result as the status of the native waits (the numbers agree but
// for a failure).
NTSTATUS WaitStatus(DWORD result, const std::vector<HANDLE>& handles) {
  if (result != WAIT_FAILED) return static_cast<NTSTATUS>(result);
  for (HANDLE handle : handles) {
    if (!quarn::LookupHandle(handle)) return STATUS_INVALID_HANDLE;
  }
  return GetLastError() == ERROR_INVALID_PARAMETER ? STATUS_INVALID_PARAMETER
                                                   : STATUS_OBJECT_TYPE_MISMATCH;
}

}  // namespace

NTSTATUS NtClose(HANDLE Handle) {
  return CloseHandle(Handle) ? STATUS_SUCCESS : STATUS_INVALID_HANDLE;
}

NTSTATUS NtCreateEvent(PHANDLE EventHandle, ACCESS_MASK, POBJECT_ATTRIBUTES,
                       EVENT_TYPE EventType, BOOLEAN InitialState) {
  if (EventHandle == nullptr) return STATUS_ACCESS_VIOLATION;
  if (EventType != NotificationEvent && EventType != SynchronizationEvent)
    return STATUS_INVALID_PARAMETER;
  // The name, when given, is kept by nobody: no program opens another's event.
  *EventHandle = quarn::InsertHandle(std::make_shared<quarn::EventObject>(
      EventType == NotificationEvent, InitialState != FALSE));
  return *EventHandle != nullptr ? STATUS_SUCCESS : STATUS_NO_MEMORY;
}

NTSTATUS NtSetEvent(HANDLE EventHandle, PLONG PreviousState) {
  std::shared_ptr<quarn::EventObject> event = quarn::LookupHandleAs<quarn::EventObject>(EventHandle);
  if (!event) return STATUS_INVALID_HANDLE;
  if (PreviousState != nullptr) *PreviousState = 0;
  event->Set(true);
  return STATUS_SUCCESS;
}

NTSTATUS NtWaitForSingleObject(HANDLE Handle, BOOLEAN, PLARGE_INTEGER Timeout) {
  return WaitStatus(WaitForSingleObject(Handle, Milliseconds(Timeout)), {Handle});
}

NTSTATUS NtWaitForMultipleObjects(ULONG Count, HANDLE* Handles, WAIT_TYPE WaitType, BOOLEAN,
                                  PLARGE_INTEGER Timeout) {
  if (Handles == nullptr || (WaitType != WaitAll && WaitType != WaitAny))
    return STATUS_INVALID_PARAMETER;
  const std::vector<HANDLE> handles(Handles, Handles + Count);
  return WaitStatus(
      WaitForMultipleObjects(Count, Handles, WaitType == WaitAll, Milliseconds(Timeout)), handles);
}
