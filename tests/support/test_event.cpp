/*
 * Makes and sets events through the native calls: NotificationEvent gives manual reset,
 * SynchronizationEvent gives auto reset, and a set does not ask for the previous state.
 */
#include "test_event.h"

#include <ntnative.h>

namespace quarn_test {

HANDLE MakeEvent(bool manual_reset, bool signalled) {
  HANDLE event = nullptr;
  const NTSTATUS status = NtCreateEvent(&event, EVENT_ALL_ACCESS, nullptr,
                                        manual_reset ? NotificationEvent : SynchronizationEvent,
                                        signalled ? TRUE : FALSE);
  return NT_SUCCESS(status) ? event : nullptr;
}

bool SignalEvent(HANDLE event) { return NT_SUCCESS(NtSetEvent(event, nullptr)); }

}  // namespace quarn_test
