// Named mutexes: CreateMutexW with a name, OpenMutexW.
//
// The object's file (named_object_store.cpp) holds a SharedMutexRecord: a
// process-shared, robust, recursive pthread mutex and an abandoned mark.
// Ownership is the pthread mutex's, so it belongs to a thread and is
// recursive, and the kernel frees it when the owning process dies: the next
// taker gets EOWNERDEAD, which reports WAIT_ABANDONED. A thread of a living
// process that ends while owning the mutex gives it up itself (the owned
// list of mutex_object.h) and sets the abandoned mark, which the next taker
// reports as WAIT_ABANDONED and clears. The mark is only read and written by
// the thread that holds the pthread mutex.
//
// A wait on the mutex alone blocks in pthread_mutex_clocklock on the
// monotonic clock; a wait on several objects tests it with a try-lock every
// poll interval (waitable.h).

#include "sync/named_mutex.h"

#include <pthread.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "sync/kernel_object.h"
#include "sync/mutex_object.h"
#include "sync/named_object_store.h"
#include "win/errors.h"
#include "win/sync.h"

namespace quarn {
namespace {

constexpr uint32_t kMutexMagic = 0x58544d51;  // "QMTX"

// The layout of a named mutex's file.
struct SharedMutexRecord {
  uint32_t magic;
  uint32_t abandoned;  // 1: the last owner thread ended while owning it
  pthread_mutex_t mutex;
};

class NamedMutex : public MutexObject {
 public:
  NamedMutex(std::unique_ptr<NamedObjectFile> file, SharedMutexRecord* record)
      : file_(std::move(file)), record_(record) {}
  ~NamedMutex() override { munmap(record_, sizeof(SharedMutexRecord)); }

  bool ChangedElsewhere() const override { return true; }

  bool WaitAlone(DWORD milliseconds, DWORD* result) override {
    int rc;
    if (milliseconds == 0) {
      rc = pthread_mutex_trylock(&record_->mutex);
    } else if (milliseconds == INFINITE) {
      rc = pthread_mutex_lock(&record_->mutex);
    } else {
      timespec deadline;
      clock_gettime(CLOCK_MONOTONIC, &deadline);
      deadline.tv_sec += milliseconds / 1000;
      deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
      if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
      }
      rc = pthread_mutex_clocklock(&record_->mutex, CLOCK_MONOTONIC, &deadline);
    }
    *result = AfterLock(rc, GetCurrentThreadId());
    return true;
  }

  Take TryTake(DWORD thread_id) override {
    DWORD result = AfterLock(pthread_mutex_trylock(&record_->mutex), thread_id);
    if (result == WAIT_OBJECT_0) return Take::kTaken;
    if (result == WAIT_ABANDONED) return Take::kTakenAbandoned;
    return Take::kNotReady;
  }

  void Untake(DWORD thread_id, Take how) override {
    if (how == Take::kTakenAbandoned) record_->abandoned = 1;  // the next taker still learns it
    Release(thread_id);
  }

  BOOL Release(DWORD thread_id) override {
    if (owner_.load() != thread_id) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    bool last = --depth_ == 0;
    if (last) owner_.store(0);
    pthread_mutex_unlock(&record_->mutex);
    if (last) NoteMutexReleased(this);
    return TRUE;
  }

  void Abandon(DWORD thread_id) override {
    if (owner_.load() != thread_id) return;
    record_->abandoned = 1;
    DWORD depth = depth_;
    depth_ = 0;
    owner_.store(0);
    for (DWORD i = 0; i < depth; ++i) pthread_mutex_unlock(&record_->mutex);
  }

 private:
  // Books the result of a lock attempt by `thread_id` and answers the wait's
  // result: WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT, or WAIT_FAILED
  // (ERROR_INVALID_HANDLE: the record is unusable).
  DWORD AfterLock(int rc, DWORD thread_id) {
    if (rc == EBUSY || rc == ETIMEDOUT) return WAIT_TIMEOUT;
    bool abandoned = false;
    if (rc == EOWNERDEAD) {
      // The owning process died holding it.
      pthread_mutex_consistent(&record_->mutex);
      abandoned = true;
    } else if (rc != 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    if (!abandoned && owner_.load() == thread_id) {
      ++depth_;
      return WAIT_OBJECT_0;
    }
    abandoned = abandoned || record_->abandoned != 0;
    record_->abandoned = 0;
    owner_.store(thread_id);
    depth_ = 1;
    NoteMutexOwned(shared_from_this());
    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
  }

  std::unique_ptr<NamedObjectFile> file_;
  SharedMutexRecord* record_;
  std::atomic<DWORD> owner_{0};  // this process's owning thread, 0: none here
  DWORD depth_ = 0;              // touched only by the owning thread
};

// Makes the record of a new mutex in its file.
bool InitialiseRecord(int fd) {
  if (ftruncate(fd, sizeof(SharedMutexRecord)) != 0) {
    SetLastError(ERROR_DISK_FULL);
    return false;
  }
  void* memory = mmap(nullptr, sizeof(SharedMutexRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  auto* record = static_cast<SharedMutexRecord*>(memory);
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  int rc = pthread_mutex_init(&record->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  record->abandoned = 0;
  record->magic = kMutexMagic;
  munmap(memory, sizeof(SharedMutexRecord));
  if (rc != 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return rc == 0;
}

std::shared_ptr<KernelObject> MakeMutex(std::unique_ptr<NamedObjectFile> file) {
  void* memory = mmap(nullptr, sizeof(SharedMutexRecord), PROT_READ | PROT_WRITE, MAP_SHARED, file->fd(), 0);
  if (memory == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* record = static_cast<SharedMutexRecord*>(memory);
  if (lseek(file->fd(), 0, SEEK_END) < static_cast<off_t>(sizeof(SharedMutexRecord)) ||
      record->magic != kMutexMagic) {
    munmap(memory, sizeof(SharedMutexRecord));
    SetLastError(ERROR_INVALID_HANDLE);  // not a mutex record
    return nullptr;
  }
  return std::make_shared<NamedMutex>(std::move(file), record);
}

HANDLE OpenOrCreate(bool create, bool initial_owner, const WCHAR* name) {
  bool existed = false;
  std::shared_ptr<KernelObject> object =
      OpenNamedObject({"mutex", name, create, InitialiseRecord, MakeMutex}, &existed);
  if (!object) return nullptr;
  auto mutex = std::static_pointer_cast<NamedMutex>(object);
  if (create && initial_owner && !existed) {
    DWORD ignored;
    mutex->WaitAlone(0, &ignored);
  }
  HANDLE handle = InsertHandle(mutex);
  if (handle != nullptr) SetLastError(existed && create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

}  // namespace

HANDLE CreateNamedMutex(bool initial_owner, const WCHAR* name) {
  return OpenOrCreate(true, initial_owner, name);
}

HANDLE OpenNamedMutex(const WCHAR* name) { return OpenOrCreate(false, false, name); }

}  // namespace quarn

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR lpName) {
  if (lpName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return quarn::OpenNamedMutex(lpName);
}
