// The kernel object behind a process handle (OpenProcess): one Linux
// process, named by its pid and its start time so that a pid reused after
// the process ended is never mistaken for it. It is signalled once the
// process has ended; a wait for it polls (another process changes it), and a
// wait for it alone sleeps on a pidfd.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>

#include "processes/proc_reader.h"
#include "quarn/process_ids.h"
#include "sync/waitable.h"
#include "win/types.h"

namespace quarn {

// The pid of the System process's object: no process's (Linux refuses it).
inline constexpr pid_t kNoLinuxProcess = -1;

class ProcessObject : public Waitable {
 public:
  // The process `pid` as it runs now, or nullptr when there is none.
  static std::shared_ptr<ProcessObject> Open(pid_t pid, DWORD access);
  // The machine's "System" process: the kernel's work for the whole
  // machine. It has no Linux process of its own: its kernel time is the
  // machine's processor time in the kernel (idle time left out), its user
  // time 0, and it never ends. Only the query rights and SYNCHRONIZE are
  // granted; nullptr with ERROR_ACCESS_DENIED for any other right.
  static std::shared_ptr<ProcessObject> OpenSystem(DWORD access);
  ~ProcessObject() override;

  // The Linux process; kNoLinuxProcess for System, so that no call made on
  // its handle reaches a Linux process that happens to have its id.
  pid_t pid() const { return pid_; }
  DWORD access() const { return access_; }

  // True once the process has ended (a zombie counts as ended).
  bool HasEnded();

  // Waitable: signalled while ended; waits have no effect on it.
  Take TryTake(DWORD thread_id) override;
  bool ChangedElsewhere() const override { return true; }
  bool WaitAlone(DWORD milliseconds, DWORD* result) override;

  // STILL_ACTIVE while it runs; afterwards its exit code when Linux still
  // tells it (see GetExitCodeProcess), else 0.
  DWORD ExitCode();

  // The process's times; after its end the last times read, with the exit
  // time the moment its end was first seen.
  struct Times {
    uint64_t creation = 0, exit = 0, kernel = 0, user = 0;  // FILETIME units
  };
  void ReadTimes(Times* times);

 private:
  ProcessObject(pid_t pid, DWORD access, const ProcStat& stat, int pidfd, bool system = false);
  // Reads /proc/PID/stat when it still names this process.
  bool ReadOwnStat(ProcStat* stat);
  void NoteEndLocked();

  const pid_t pid_;
  const DWORD access_;
  const uint64_t start_ticks_;
  const int pidfd_;  // -1 when pidfd_open is not available
  const bool system_;  // the machine's "System" process
  std::mutex lock_;
  ProcStat last_;
  uint64_t exit_time_ = 0;
  std::optional<DWORD> exit_code_;
};

// The process a handle names: the pseudo handle of GetCurrentProcess() or a
// handle from OpenProcess, opened with any of the rights in `needed` (0 for
// none). nullptr with ERROR_INVALID_HANDLE or ERROR_ACCESS_DENIED.
std::shared_ptr<ProcessObject> ProcessFromHandle(HANDLE handle, DWORD needed);

// True when the handle is GetCurrentProcess()'s pseudo handle.
bool IsCurrentProcessHandle(HANDLE handle);

}  // namespace quarn
