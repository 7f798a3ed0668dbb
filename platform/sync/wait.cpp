// The dispatcher (see waitable.h), WaitForSingleObject and
// WaitForMultipleObjects.

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <vector>

#include "machine/time_scale.h"
#include "sync/waitable.h"
#include "win/errors.h"
#include "win/sync.h"

namespace quarn {
namespace {

// One lock and one condition variable serve every waitable in the process. Any state change
// notifies all waiters, and each one re-checks its own objects.
struct Dispatcher {
  std::mutex lock;
  std::condition_variable changed;
};

Dispatcher& TheDispatcher() {
  static Dispatcher* dispatcher = new Dispatcher;  // outlives static destructors
  return *dispatcher;
}

using Clock = std::chrono::steady_clock;

// One attempt, under the dispatcher lock, to satisfy the wait. Answers the
// WAIT_* result, or WAIT_TIMEOUT when not satisfied yet.
DWORD TrySatisfy(const std::vector<std::shared_ptr<Waitable>>& objects, bool wait_all,
                 DWORD thread_id) {
  // Wait-any takes the first object that is ready, so the lowest index wins. For example, if
  // objects 1 and 2 are both ready, the result is WAIT_OBJECT_0 + 1.
  if (!wait_all) {
    for (size_t i = 0; i < objects.size(); ++i) {
      Waitable::Take how = objects[i]->TryTake(thread_id);
      if (how == Waitable::Take::kTaken) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
      if (how == Waitable::Take::kTakenAbandoned) return WAIT_ABANDONED_0 + static_cast<DWORD>(i);
    }
    return WAIT_TIMEOUT;
  }
  // Wait-all takes every object in order. At the first one that is not ready, the earlier takes
  // are undone in reverse, so the wait takes either all of them or none.
  std::vector<Waitable::Take> taken;
  taken.reserve(objects.size());
  for (const std::shared_ptr<Waitable>& object : objects) {
    Waitable::Take how = object->TryTake(thread_id);
    if (how == Waitable::Take::kNotReady) {
      // j runs from taken.size() - 1 down to 0; the unsigned j-- > 0 test stops at zero without
      // wrapping around.
      for (size_t j = taken.size(); j-- > 0;) objects[j]->Untake(thread_id, taken[j]);
      return WAIT_TIMEOUT;
    }
    taken.push_back(how);
  }
  // A satisfied wait-all reports the lowest abandoned index. For example, if objects 0 and 2 were
  // both abandoned, the result is WAIT_ABANDONED_0 + 0.
  auto abandoned = std::find(taken.begin(), taken.end(), Waitable::Take::kTakenAbandoned);
  if (abandoned != taken.end()) return WAIT_ABANDONED_0 + static_cast<DWORD>(abandoned - taken.begin());
  return WAIT_OBJECT_0;
}

// The common wait loop of both calls.
DWORD WaitOn(const std::vector<std::shared_ptr<Waitable>>& objects, bool wait_all,
             DWORD milliseconds) {
  const DWORD thread_id = GetCurrentThreadId();
  // Objects that can change in another process never notify this dispatcher, so any such object
  // turns the whole wait into periodic polling.
  const bool poll = std::any_of(objects.begin(), objects.end(),
                                [](const auto& object) { return object->ChangedElsewhere(); });
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> lock = LockDispatcher();
  // The lock is held across each TrySatisfy and released only inside the condition wait, so a wake
  // that falls between a failed check and the wait is not lost.
  for (;;) {
    DWORD result = TrySatisfy(objects, wait_all, thread_id);
    if (result != WAIT_TIMEOUT) return result;
    // A zero timeout makes exactly one attempt.
    if (milliseconds == 0) return WAIT_TIMEOUT;
    Clock::time_point now = Clock::now();
    if (milliseconds != INFINITE && now >= deadline) return WAIT_TIMEOUT;
    if (poll) {
      Clock::time_point next = now + kPollInterval;
      // Sleeps until the sooner of the next poll and the deadline, so polling never overshoots the
      // time limit.
      WaitForChangeUntil(lock, milliseconds == INFINITE ? next : std::min(next, deadline));
    } else if (milliseconds == INFINITE) {
      WaitForChange(lock);
    } else {
      WaitForChangeUntil(lock, deadline);
    }
  }
}

}  // namespace

std::unique_lock<std::mutex> LockDispatcher() {
  return std::unique_lock<std::mutex>(TheDispatcher().lock);
}

// Wakes every waiter because the dispatcher cannot tell which objects changed.
void WakeWaiters() { TheDispatcher().changed.notify_all(); }

void WaitForChange(std::unique_lock<std::mutex>& lock) { TheDispatcher().changed.wait(lock); }

void WaitForChangeUntil(std::unique_lock<std::mutex>& lock, Clock::time_point deadline) {
  TheDispatcher().changed.wait_until(lock, deadline);
}

// The default for objects whose take leaves nothing to undo.
void Waitable::Untake(DWORD, Take) {}

// Returning false sends the caller to the dispatcher loop; only objects with a blocking wait of
// their own override this.
bool Waitable::WaitAlone(DWORD, DWORD*) { return false; }

DWORD WaitForObjects(const std::vector<std::shared_ptr<Waitable>>& objects, bool wait_all,
                     DWORD milliseconds) {
  return WaitOn(objects, wait_all, milliseconds);
}

}  // namespace quarn

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  std::shared_ptr<quarn::Waitable> object = quarn::LookupHandleAs<quarn::Waitable>(hHandle);
  if (!object) return WAIT_FAILED;  // ERROR_INVALID_HANDLE set by the lookup
  DWORD result;
  // Time limits are in the machine's time.
  DWORD limit = quarn::HostMilliseconds(dwMilliseconds);
  // Objects with a wait of their own, such as a named mutex, answer here; all others go through
  // the dispatcher loop.
  if (object->WaitAlone(limit, &result)) return result;
  return quarn::WaitForObjects({object}, false, limit);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                             DWORD dwMilliseconds) {
  // A zero count, more than MAXIMUM_WAIT_OBJECTS, or a null array fails before any handle is
  // looked up.
  if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || lpHandles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<quarn::Waitable>> objects;
  objects.reserve(nCount);
  for (DWORD i = 0; i < nCount; ++i) {
    std::shared_ptr<quarn::Waitable> object = quarn::LookupHandleAs<quarn::Waitable>(lpHandles[i]);
    // A bad handle anywhere fails the whole call with the lookup's error, before any object is
    // taken.
    if (!object) return WAIT_FAILED;
    // Taking one object twice in one atomic step has no meaning.
    if (bWaitAll && std::find(objects.begin(), objects.end(), object) != objects.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(object));
  }
  return quarn::WaitForObjects(objects, bWaitAll != FALSE, quarn::HostMilliseconds(dwMilliseconds));
}
