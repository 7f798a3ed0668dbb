// Events: CreateEventW, SetEvent, ResetEvent (process-local).

#include <memory>

#include "sync/event_object.h"
#include "win/errors.h"
#include "win/sync.h"

namespace quarn {
namespace {

BOOL SetEventState(HANDLE event_handle, bool signalled) {
  std::shared_ptr<EventObject> event = LookupHandleAs<EventObject>(event_handle);
  if (!event) return FALSE;
  event->Set(signalled);
  return TRUE;
}

}  // namespace
}  // namespace quarn

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
  // No program shares an event between processes; a name would promise that.
  if (lpName != nullptr && *lpName != u'\0') {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  HANDLE handle = quarn::InsertHandle(
      std::make_shared<quarn::EventObject>(bManualReset != FALSE, bInitialState != FALSE));
  if (handle != nullptr) SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL SetEvent(HANDLE hEvent) { return quarn::SetEventState(hEvent, true); }

BOOL ResetEvent(HANDLE hEvent) { return quarn::SetEventState(hEvent, false); }
