// The event object behind NtCreateEvent's handles, for
// the code that signals an event it holds (a keyboard read completing).
#pragma once

#include <memory>

#include "sync/waitable.h"

namespace quarn {

class EventObject : public Waitable {
 public:
  EventObject(bool manual_reset, bool signalled) : manual_reset_(manual_reset), signalled_(signalled) {}

  Take TryTake(DWORD) override {
    if (!signalled_) return Take::kNotReady;
    if (!manual_reset_) signalled_ = false;
    return Take::kTaken;
  }

  void Untake(DWORD, Take) override {
    if (!manual_reset_) signalled_ = true;
  }

  // Changes the state while the caller holds the dispatcher lock; the caller
  // wakes the waiters afterwards.
  void SetLocked(bool signalled) { signalled_ = signalled; }

  void Set(bool signalled) {
    {
      std::unique_lock<std::mutex> lock = LockDispatcher();
      signalled_ = signalled;
    }
    if (signalled) WakeWaiters();
  }

 private:
  const bool manual_reset_;
  bool signalled_;  // under the dispatcher lock
};

}  // namespace quarn
