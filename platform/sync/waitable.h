// Waitable kernel objects: threads, events, mutexes and, in other areas,
// processes.
//
// One process-wide dispatcher lock guards the signal state of every local
// waitable object, and one condition variable wakes every waiting thread
// whenever any such state changes; a waiter then tests its objects again.
// This keeps WaitForMultipleObjects exact (a wait for all takes every object
// at once, under the one lock) at the price of spurious wake-ups, which are
// cheap for the few threads these programs run.
//
// An object whose state is changed by another process (a named mutex, the
// exit of another process) sends no signal here: it answers true from
// ChangedElsewhere(), and a wait that includes it tests again every
// kPollInterval. Such an object may also block by its own means when it is
// waited for alone (WaitAlone).
//
// To add a kind: derive from Waitable, keep the signal state in members that
// change only under LockDispatcher(), call WakeWaiters() after each change,
// and implement TryTake/Untake.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "sync/kernel_object.h"

namespace quarn {

class Waitable : public KernelObject {
 public:
  enum class Take { kNotReady, kTaken, kTakenAbandoned };

  // Called with the dispatcher lock held, on the waiting thread. When the
  // object satisfies a wait by thread `thread_id` now, performs the wait's
  // effect (an auto-reset event resets, a mutex becomes owned) and answers
  // kTaken, or kTakenAbandoned for a mutex whose previous owner ended while
  // owning it; otherwise answers kNotReady and changes nothing.
  virtual Take TryTake(DWORD thread_id) = 0;

  // Called with the dispatcher lock held, on the same thread: undoes a
  // TryTake that answered `how` (a wait for all found another object not
  // ready). Objects whose waits have no effect need not override it.
  virtual void Untake(DWORD thread_id, Take how);

  // True when another process changes this object's state; waits that
  // include it poll.
  virtual bool ChangedElsewhere() const { return false; }

  // A wait on this object alone (WaitForSingleObject) by the object's own
  // means: answers true and stores the WAIT_* result, or false (the default)
  // to have the dispatcher wait.
  virtual bool WaitAlone(DWORD milliseconds, DWORD* result);
};

// How often a wait including an object changed elsewhere tests it again.
inline constexpr std::chrono::milliseconds kPollInterval{5};

// Waits for any or all of the objects (see WaitForMultipleObjects) and
// answers a WAIT_* value.
DWORD WaitForObjects(const std::vector<std::shared_ptr<Waitable>>& objects, bool wait_all,
                     DWORD milliseconds);

// The process-wide lock under which every local signal state changes.
std::unique_lock<std::mutex> LockDispatcher();

// Wakes every waiting thread to test its objects again. Call after changing
// a signal state (with or without the dispatcher lock held).
void WakeWaiters();

// Blocks on the dispatcher's condition until WakeWaiters() or `deadline`;
// `lock` must come from LockDispatcher().
void WaitForChange(std::unique_lock<std::mutex>& lock);
void WaitForChangeUntil(std::unique_lock<std::mutex>& lock,
                        std::chrono::steady_clock::time_point deadline);

}  // namespace quarn
