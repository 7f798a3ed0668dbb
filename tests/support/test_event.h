// Events for tests that need something to signal: made and set through the
// native calls the boot-time program makes, so that the waits are tested on
// the event object the programs really hold.
#pragma once

#include <windows.h>

namespace quarn_test {

// A new unnamed event: manual reset (stays signalled once set) or
// auto reset (one wait takes the signal), set from the start when
// signalled. nullptr when it cannot be made.
HANDLE MakeEvent(bool manual_reset, bool signalled);

// Signals the event; false for a handle that is not an event.
bool SignalEvent(HANDLE event);

}  // namespace quarn_test
