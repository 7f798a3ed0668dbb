// Process handles: OpenProcess, GetCurrentProcess, GetExitCodeProcess.

#include <errno.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "processes/process_object.h"
#include "machine/system_times.h"
#include "win/errors.h"
#include "win/system.h"

namespace quarn {
namespace {

const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// A Linux wait status as a Windows exit code: the status given to exit(), or
// 128 plus the signal that ended the process, as shells report it.
DWORD ExitCodeOfStatus(int status) {
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<DWORD>(WTERMSIG(status));
  return 0;
}

}  // namespace

std::shared_ptr<ProcessObject> ProcessObject::Open(pid_t pid, DWORD access) {
  ProcStat stat;
  if (!ReadProcStat(pid, &stat)) return nullptr;
  int pidfd = OpenPidFd(pid);
  // The pid may have been reused between the two steps; read again to be sure
  // the descriptor names the process whose start time we keep.
  ProcStat again;
  if (!ReadProcStat(pid, &again) || again.start_ticks != stat.start_ticks) {
    if (pidfd >= 0) close(pidfd);
    return nullptr;
  }
  return std::shared_ptr<ProcessObject>(new ProcessObject(pid, access, again, pidfd));
}

std::shared_ptr<ProcessObject> ProcessObject::OpenSystem(DWORD access) {
  constexpr DWORD kGranted = PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE;
  if ((access & ~kGranted) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  ProcStat boot;  // started with the machine: at tick 0
  boot.pid = kNoLinuxProcess;
  return std::shared_ptr<ProcessObject>(new ProcessObject(kNoLinuxProcess, access, boot, -1, true));
}

ProcessObject::ProcessObject(pid_t pid, DWORD access, const ProcStat& stat, int pidfd, bool system)
    : pid_(pid), access_(access), start_ticks_(stat.start_ticks), pidfd_(pidfd), system_(system), last_(stat) {}

ProcessObject::~ProcessObject() {
  if (pidfd_ >= 0) close(pidfd_);
}

bool ProcessObject::ReadOwnStat(ProcStat* stat) {
  return ReadProcStat(pid_, stat) && stat->start_ticks == start_ticks_;
}

void ProcessObject::NoteEndLocked() {
  if (exit_time_ == 0) exit_time_ = RealTimeAsFileTime();
}

bool ProcessObject::HasEnded() {
  if (system_) return false;
  std::lock_guard<std::mutex> guard(lock_);
  if (exit_time_ != 0) return true;
  bool ended;
  ProcStat stat;
  if (pidfd_ >= 0) {
    struct pollfd ready = {pidfd_, POLLIN, 0};
    ended = poll(&ready, 1, 0) > 0;
  } else {
    ended = !ReadOwnStat(&stat) || stat.state == 'Z' || stat.state == 'X';
  }
  if (ended) NoteEndLocked();
  return ended;
}

Waitable::Take ProcessObject::TryTake(DWORD) { return HasEnded() ? Take::kTaken : Take::kNotReady; }

bool ProcessObject::WaitAlone(DWORD milliseconds, DWORD* result) {
  if (pidfd_ < 0) return false;  // the dispatcher polls instead (the System process never ends)
  // poll() takes an int timeout: long finite waits go in slices.
  constexpr DWORD kSlice = 1u << 30;
  DWORD left = milliseconds;
  for (;;) {
    int timeout = milliseconds == INFINITE ? -1 : static_cast<int>(std::min(left, kSlice));
    struct pollfd ready = {pidfd_, POLLIN, 0};
    int answer = poll(&ready, 1, timeout);
    if (answer > 0) {
      HasEnded();  // notes the moment of the end
      *result = WAIT_OBJECT_0;
      return true;
    }
    if (answer < 0 && errno != EINTR) return false;  // let the dispatcher poll
    if (answer == 0 && milliseconds != INFINITE) {
      left -= static_cast<DWORD>(timeout);
      if (left == 0) {
        *result = WAIT_TIMEOUT;
        return true;
      }
    }
  }
}

DWORD ProcessObject::ExitCode() {
  if (!HasEnded()) return STILL_ACTIVE;
  std::lock_guard<std::mutex> guard(lock_);
  if (exit_code_) return *exit_code_;
  siginfo_t info = {};
  // A child of ours: its status, left for whoever reaps it (WNOWAIT).
  if (pidfd_ >= 0 && waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info,
                            WEXITED | WNOHANG | WNOWAIT) == 0 &&
      info.si_pid == pid_) {
    exit_code_ = info.si_code == CLD_EXITED ? static_cast<DWORD>(info.si_status)
                                            : 128u + static_cast<DWORD>(info.si_status);
    return *exit_code_;
  }
  // Any process while it is a zombie: the status its parent will get.
  ProcStat stat;
  if (ReadOwnStat(&stat) && stat.state == 'Z') {
    exit_code_ = ExitCodeOfStatus(stat.exit_code);
    return *exit_code_;
  }
  return 0;
}

void ProcessObject::ReadTimes(Times* times) {
  if (system_) {
    times->creation = StartAsFileTime(last_);
    times->exit = 0;
    MachineTimes machine;
    times->kernel = ReadMachineTimes(&machine) ? machine.kernel - machine.idle : 0;
    times->user = 0;
    return;
  }
  bool ended = HasEnded();
  std::lock_guard<std::mutex> guard(lock_);
  ProcStat stat;
  if (ReadOwnStat(&stat)) last_ = stat;
  times->creation = StartAsFileTime(last_);
  times->exit = ended ? exit_time_ : 0;
  times->kernel = TicksToFileTimeUnits(last_.kernel_ticks);
  times->user = TicksToFileTimeUnits(last_.user_ticks);
}

bool IsCurrentProcessHandle(HANDLE handle) { return handle == kCurrentProcess; }

std::shared_ptr<ProcessObject> ProcessFromHandle(HANDLE handle, DWORD needed) {
  if (IsCurrentProcessHandle(handle)) {
    // One object for the calling process, opened on first use and again in
    // a child made by fork().
    static std::mutex* lock = new std::mutex;
    static std::shared_ptr<ProcessObject>* self = new std::shared_ptr<ProcessObject>;
    std::lock_guard<std::mutex> guard(*lock);
    if (!*self || (*self)->pid() != getpid()) *self = ProcessObject::Open(getpid(), PROCESS_ALL_ACCESS);
    if (!*self) SetLastError(ERROR_INVALID_HANDLE);
    return *self;
  }
  std::shared_ptr<ProcessObject> process = LookupHandleAs<ProcessObject>(handle);
  if (process && needed != 0 && (process->access() & needed) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return process;
}

}  // namespace quarn

HANDLE GetCurrentProcess() { return quarn::kCurrentProcess; }

HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId) {
  (void)bInheritHandle;  // handles are never inherited by Linux children
  if (dwProcessId == quarn::kSystemProcessId) {
    std::shared_ptr<quarn::ProcessObject> system = quarn::ProcessObject::OpenSystem(dwDesiredAccess);
    return system ? quarn::InsertHandle(std::move(system)) : nullptr;
  }
  const pid_t pid = quarn::LinuxProcessId(dwProcessId);
  std::shared_ptr<quarn::ProcessObject> process =
      pid == 0 ? nullptr : quarn::ProcessObject::Open(pid, dwDesiredAccess);
  if (!process) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return quarn::InsertHandle(std::move(process));
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  std::shared_ptr<quarn::ProcessObject> process = quarn::ProcessFromHandle(
      hProcess, PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION);
  if (!process) return FALSE;
  if (lpExitCode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpExitCode = process->ExitCode();
  return TRUE;
}
