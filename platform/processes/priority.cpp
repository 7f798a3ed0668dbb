// SetPriorityClass over the nice values and scheduling policies of Linux.
//
// Linux keeps the nice value per thread, so a class is applied to every
// thread of the process (threads made later inherit it from their creator).
// IDLE_PRIORITY_CLASS also puts the threads under SCHED_IDLE, which runs
// them only when nothing else wants the processor, as Windows' idle class.

#include <dirent.h>
#include <errno.h>
#include <sched.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "processes/process_object.h"
#include "win/errors.h"
#include "win/system.h"

namespace {

struct ClassNice {
  DWORD priority_class;
  int nice;
};

const ClassNice kClasses[] = {
    {IDLE_PRIORITY_CLASS, 19},  {BELOW_NORMAL_PRIORITY_CLASS, 10},
    {NORMAL_PRIORITY_CLASS, 0}, {ABOVE_NORMAL_PRIORITY_CLASS, -5},
    {HIGH_PRIORITY_CLASS, -10}, {REALTIME_PRIORITY_CLASS, -20},
};

std::vector<pid_t> ThreadsOf(pid_t pid) {
  std::vector<pid_t> threads;
  std::string path = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* dir = opendir(path.c_str())) {
    while (struct dirent* entry = readdir(dir)) {
      long tid = std::strtol(entry->d_name, nullptr, 10);
      if (tid > 0) threads.push_back(static_cast<pid_t>(tid));
    }
    closedir(dir);
  }
  if (threads.empty()) threads.push_back(pid);
  return threads;
}

DWORD ErrorOfErrno(int error) {
  return error == EPERM || error == EACCES ? ERROR_ACCESS_DENIED
         : error == ESRCH                  ? ERROR_INVALID_HANDLE
                                           : ERROR_INVALID_PARAMETER;
}

}  // namespace

BOOL SetPriorityClass(HANDLE hProcess, DWORD dwPriorityClass) {
  const ClassNice* chosen = nullptr;
  for (const ClassNice& entry : kClasses)
    if (entry.priority_class == dwPriorityClass) chosen = &entry;
  if (chosen == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<quarn::ProcessObject> process =
      quarn::ProcessFromHandle(hProcess, PROCESS_SET_INFORMATION);
  if (!process) return FALSE;
  bool idle = dwPriorityClass == IDLE_PRIORITY_CLASS;
  struct sched_param no_priority = {};
  for (pid_t tid : ThreadsOf(process->pid())) {
    // Leave SCHED_IDLE before raising the nice value: Linux checks the raise
    // against the policy the thread has.
    int policy = sched_getscheduler(tid);
    if (policy < 0 && errno == ESRCH) continue;  // the thread ended meanwhile
    if (!idle && policy == SCHED_IDLE && sched_setscheduler(tid, SCHED_OTHER, &no_priority) != 0) {
      SetLastError(ErrorOfErrno(errno));
      return FALSE;
    }
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), chosen->nice) != 0 && errno != ESRCH) {
      SetLastError(ErrorOfErrno(errno));
      return FALSE;
    }
    // SCHED_IDLE where Linux allows it; nice 19 alone is the class otherwise.
    if (idle && policy == SCHED_OTHER) sched_setscheduler(tid, SCHED_IDLE, &no_priority);
  }
  return TRUE;
}
