// Process ids as the machine's programs see them. A machine has two pseudo
// processes that no Linux process stands behind: "Idle" (id 0) and "System"
// (id 4). Linux never gives id 0 to a process, but inside a PID namespace (a
// container) it can give 4 to one of ours; that process is known to the
// programs by an id above every id Linux can give (kLinuxPidLimit), so that
// no two processes of a machine ever share an id. Every other process keeps
// its Linux id, so that ids in the machine, in /proc and in the host's tools
// agree. Every place the platform shows or takes a process id uses these two
// functions.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace quarn {

inline constexpr uint32_t kIdleProcessId = 0;
inline constexpr uint32_t kSystemProcessId = 4;

// Linux's ids stay below this (PID_MAX_LIMIT, the most pid_max may be set to).
inline constexpr uint32_t kLinuxPidLimit = 4u * 1024 * 1024;

// The id the machine's programs know Linux process `pid` by; 0 for pid 0
// (no process: the parent of a process whose parent is outside its namespace).
uint32_t WindowsProcessId(pid_t pid);

// The Linux process a machine's process id names; 0 for the ids of the
// pseudo processes (Idle, System), which no Linux process stands behind.
pid_t LinuxProcessId(uint32_t id);

}  // namespace quarn
