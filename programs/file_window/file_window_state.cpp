/*
 * Keeps what the window and worker threads share: the worker's job pointer, read and written only
 * under one lock, and the worker thread with a flag that is true while it runs.
 */
#include "file_window_state.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "file_defrag_worker.h"

namespace {

std::mutex& JobLock() {
  static std::mutex lock;
  return lock;
}

DefragJob* g_currentJob = nullptr;
std::thread g_worker;
std::atomic<bool> g_workerRunning{false};

}  // namespace

void SetCurrentJob(DefragJob* job) {
  std::lock_guard guard(JobLock());
  g_currentJob = job;
}

bool StopCurrentJob(int32_t value) {
  std::lock_guard guard(JobLock());
  if (g_currentJob == nullptr) return false;
  g_currentJob->stop = value;
  return true;
}

void StartFileDefragWorker(std::vector<std::u16string> words) {
  // A std::thread that is still joinable cannot be assigned over without std::terminate, so an
  // earlier worker is waited for first.
  JoinFileDefragWorker();
  g_workerRunning = true;
  g_worker = std::thread([words = std::move(words)] {
    FileDefragWorker(words);
    g_workerRunning = false;
  });
}

void JoinFileDefragWorker() {
  if (g_worker.joinable()) g_worker.join();
}

bool FileDefragWorkerRunning() { return g_workerRunning.load(); }
