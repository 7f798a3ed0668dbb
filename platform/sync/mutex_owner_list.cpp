// The per-thread list of owned mutexes (see mutex_object.h).

#include <algorithm>
#include <vector>

#include "sync/mutex_object.h"
#include "win/sync.h"

namespace quarn {
namespace {

// Destroyed at the exit of every thread that ever owned a mutex, the main
// thread included (at process exit), so that no owner ends unnoticed.
struct OwnedMutexes {
  std::vector<std::shared_ptr<MutexObject>> owned;
  ~OwnedMutexes() { AbandonAll(); }
  void AbandonAll() {
    if (owned.empty()) return;
    DWORD thread_id = GetCurrentThreadId();
    std::vector<std::shared_ptr<MutexObject>> leaving;
    leaving.swap(owned);
    for (const std::shared_ptr<MutexObject>& mutex : leaving) mutex->Abandon(thread_id);
  }
};

thread_local OwnedMutexes this_thread_owns;

}  // namespace

void NoteMutexOwned(std::shared_ptr<MutexObject> mutex) {
  this_thread_owns.owned.push_back(std::move(mutex));
}

void NoteMutexReleased(const MutexObject* mutex) {
  std::vector<std::shared_ptr<MutexObject>>& owned = this_thread_owns.owned;
  auto found = std::find_if(owned.begin(), owned.end(),
                            [mutex](const auto& entry) { return entry.get() == mutex; });
  if (found != owned.end()) owned.erase(found);
}

void AbandonOwnedMutexes() { this_thread_owns.AbandonAll(); }

}  // namespace quarn
