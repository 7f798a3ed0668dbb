// Unnamed mutexes, and the calls common to every mutex: CreateMutexW
// (named ones are handed to named_mutex.cpp) and ReleaseMutex.

#include <memory>

#include "sync/mutex_object.h"
#include "sync/named_mutex.h"
#include "win/errors.h"
#include "win/sync.h"

namespace quarn {
namespace {

// State under the dispatcher lock: the owning thread (0: none), its
// recursion depth, and whether the last owner ended while owning it.
class UnnamedMutex : public MutexObject {
 public:
  // Runs under the dispatcher lock. A repeat take by the owner only deepens the recursion. A first
  // take adds the mutex to the thread's owned list and reports the abandoned mark once, clearing
  // it.
  Take TryTake(DWORD thread_id) override {
    if (owner_ == thread_id) {
      ++depth_;
      return Take::kTaken;
    }
    if (owner_ != 0) return Take::kNotReady;
    owner_ = thread_id;
    depth_ = 1;
    NoteMutexOwned(shared_from_this());
    bool was_abandoned = abandoned_;
    abandoned_ = false;
    return was_abandoned ? Take::kTakenAbandoned : Take::kTaken;
  }

  // Undoes one TryTake of a failed wait-all. A take that consumed the abandoned mark puts it back,
  // so the next taker still sees WAIT_ABANDONED.
  void Untake(DWORD, Take how) override {
    if (--depth_ > 0) return;
    owner_ = 0;
    abandoned_ = how == Take::kTakenAbandoned;
    NoteMutexReleased(this);
  }

  BOOL Release(DWORD thread_id) override {
    std::unique_lock<std::mutex> lock = LockDispatcher();
    if (owner_ != thread_id) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    if (--depth_ > 0) return TRUE;
    owner_ = 0;
    // NoteMutexReleased touches only the calling thread's own list, so it runs after the
    // dispatcher lock is dropped.
    lock.unlock();
    NoteMutexReleased(this);
    WakeWaiters();
    return TRUE;
  }

  // Frees all recursion levels at once. The owned list is not updated here because AbandonAll has
  // already swapped it out before calling this.
  void Abandon(DWORD thread_id) override {
    {
      std::unique_lock<std::mutex> lock = LockDispatcher();
      if (owner_ != thread_id) return;
      owner_ = 0;
      depth_ = 0;
      abandoned_ = true;
    }
    WakeWaiters();
  }

 private:
  DWORD owner_ = 0;
  DWORD depth_ = 0;
  bool abandoned_ = false;
};

}  // namespace
}  // namespace quarn

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
  if (lpName != nullptr && *lpName != u'\0') {
    return quarn::CreateNamedMutex(bInitialOwner != FALSE, lpName);
  }
  auto mutex = std::make_shared<quarn::UnnamedMutex>();
  // The initial take happens before the handle exists, so no other thread can contend for it;
  // TryTake still expects the dispatcher lock to be held.
  if (bInitialOwner) {
    std::unique_lock<std::mutex> lock = quarn::LockDispatcher();
    mutex->TryTake(GetCurrentThreadId());
  }
  HANDLE handle = quarn::InsertHandle(mutex);
  // Clears any stale error on success, whereas the named path may report ERROR_ALREADY_EXISTS.
  if (handle != nullptr) SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL ReleaseMutex(HANDLE hMutex) {
  // Named and unnamed mutexes both pass this cast; a handle of any other kind fails with
  // ERROR_INVALID_HANDLE.
  std::shared_ptr<quarn::MutexObject> mutex = quarn::LookupHandleAs<quarn::MutexObject>(hMutex);
  if (!mutex) return FALSE;
  return mutex->Release(GetCurrentThreadId());
}
