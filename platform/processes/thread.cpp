// Threads: CreateThread, GetCurrentThreadId, ExitThread, GetExitCodeThread.
//
// A thread object is signalled once its thread has ended. The running thread
// holds a reference to its own object, so closing every handle of a running
// thread leaves it running. A thread's id is its Linux thread id, unique on
// the machine while the thread lives (named mutexes rely on that).

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>

#include "sync/mutex_object.h"
#include "sync/waitable.h"
#include "win/errors.h"
#include "win/sync.h"

namespace quarn {
namespace {

class ThreadObject : public Waitable {
 public:
  ThreadObject(LPTHREAD_START_ROUTINE start, LPVOID parameter) : start_(start), parameter_(parameter) {}

  Take TryTake(DWORD) override { return ended_ ? Take::kTaken : Take::kNotReady; }

  // Runs on the new thread until the start routine returns or the thread
  // calls ExitThread.
  void Run();

  DWORD id() {
    std::unique_lock<std::mutex> lock = LockDispatcher();
    while (id_ == 0) WaitForChange(lock);
    return id_;
  }

  DWORD exit_code() {
    std::unique_lock<std::mutex> lock = LockDispatcher();
    return ended_ ? exit_code_ : STILL_ACTIVE;
  }

  void set_exit_code(DWORD code) { exit_code_ = code; }

 private:
  // Marks the thread ended on every way out of Run, the forced unwinding of
  // ExitThread included: its mutexes are abandoned first, as the thread's
  // end is what a waiter on the thread observes last.
  struct EndGuard {
    ThreadObject* thread;
    ~EndGuard() {
      AbandonOwnedMutexes();
      std::unique_lock<std::mutex> lock = LockDispatcher();
      thread->ended_ = true;
      lock.unlock();
      WakeWaiters();
    }
  };

  LPTHREAD_START_ROUTINE start_;
  LPVOID parameter_;
  DWORD id_ = 0;          // under the dispatcher lock; set once running
  bool ended_ = false;    // under the dispatcher lock
  DWORD exit_code_ = 0;   // written by the thread itself before it ends
};

// The object of the calling thread, when CreateThread started it.
thread_local ThreadObject* current_thread = nullptr;

void ThreadObject::Run() {
  current_thread = this;
  {
    std::unique_lock<std::mutex> lock = LockDispatcher();
    id_ = GetCurrentThreadId();
  }
  WakeWaiters();
  EndGuard guard{this};
  exit_code_ = start_(parameter_);
}

void* ThreadMain(void* argument) {
  // The thread's own reference to its object, held until the thread is gone.
  std::shared_ptr<ThreadObject> self(std::move(*static_cast<std::shared_ptr<ThreadObject>*>(argument)));
  delete static_cast<std::shared_ptr<ThreadObject>*>(argument);
  self->Run();
  return nullptr;
}

}  // namespace
}  // namespace quarn

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
  if (lpStartAddress == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (dwCreationFlags & CREATE_SUSPENDED) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto thread = std::make_shared<quarn::ThreadObject>(lpStartAddress, lpParameter);
  HANDLE handle = quarn::InsertHandle(thread);
  if (handle == nullptr) return nullptr;

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (dwStackSize != 0) {
    const size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
    size_t size = dwStackSize < minimum ? minimum : dwStackSize;
    pthread_attr_setstacksize(&attributes, size);
  }
  auto* start_reference = new std::shared_ptr<quarn::ThreadObject>(thread);
  pthread_t pthread;
  int rc = pthread_create(&pthread, &attributes, quarn::ThreadMain, start_reference);
  pthread_attr_destroy(&attributes);
  if (rc != 0) {
    delete start_reference;
    quarn::RemoveHandle(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (lpThreadId != nullptr) *lpThreadId = thread->id();
  return handle;
}

// Not cached: a child forked from this process must not inherit the parent's id.
DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

void ExitThread(DWORD dwExitCode) {
  // The thread's mutexes are abandoned on the way out: by the end guard of
  // a CreateThread thread, by the owned list's thread exit for any other.
  if (quarn::current_thread != nullptr) quarn::current_thread->set_exit_code(dwExitCode);
  pthread_exit(nullptr);
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  std::shared_ptr<quarn::ThreadObject> thread = quarn::LookupHandleAs<quarn::ThreadObject>(hThread);
  if (!thread) return FALSE;
  if (lpExitCode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpExitCode = thread->exit_code();
  return TRUE;
}
