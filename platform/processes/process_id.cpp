#include "processes/process_id.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

#include "quarn/process_ids.h"

namespace quarn {
namespace {

std::atomic<pid_t> g_pid{0};  // 0 until asked, and again in a forked child

void ForgetPidInChild() { g_pid.store(0, std::memory_order_relaxed); }

}  // namespace

pid_t OwnProcessId() {
  // Registered before the first answer is kept, so no fork can copy a kept
  // answer into a child without the hook that clears it.
  static const int hooked = pthread_atfork(nullptr, nullptr, ForgetPidInChild);
  (void)hooked;
  pid_t pid = g_pid.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = getpid();
    g_pid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

uint32_t WindowsProcessId(pid_t pid) {
  const auto id = static_cast<uint32_t>(pid);
  return id == kSystemProcessId ? kLinuxPidLimit + kSystemProcessId : id;
}

pid_t LinuxProcessId(uint32_t id) {
  if (id == kIdleProcessId || id == kSystemProcessId) return 0;
  return static_cast<pid_t>(id == kLinuxPidLimit + kSystemProcessId ? kSystemProcessId : id);
}

}  // namespace quarn
