// What every mutex kind (unnamed, named) shares: ownership by a thread, and
// the list of mutexes each thread owns, so that a thread that ends while
// owning some abandons them: the next taker's wait answers WAIT_ABANDONED.
#pragma once

#include <memory>

#include "sync/waitable.h"

namespace quarn {

class MutexObject : public Waitable, public std::enable_shared_from_this<MutexObject> {
 public:
  // Gives up one level of the thread's ownership; FALSE with ERROR_NOT_OWNER
  // when the thread does not own the mutex.
  virtual BOOL Release(DWORD thread_id) = 0;

  // Called on the owning thread as it ends: frees the mutex, all levels at
  // once, and marks it abandoned for the next taker.
  virtual void Abandon(DWORD thread_id) = 0;
};

// Records that the calling thread took its first level of `mutex`; the list
// keeps the mutex alive while the thread owns it, as the owner's reference.
void NoteMutexOwned(std::shared_ptr<MutexObject> mutex);

// Records that the calling thread gave up its last level of `mutex`.
void NoteMutexReleased(const MutexObject* mutex);

// Abandons every mutex the calling thread still owns. Runs when a thread of
// CreateThread ends and, for every other thread, at its thread exit.
void AbandonOwnedMutexes();

}  // namespace quarn
