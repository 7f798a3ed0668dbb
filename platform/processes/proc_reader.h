// Reading processes and processor times from /proc.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quarn {

// The fields of /proc/PID/stat the layer uses.
struct ProcStat {
  pid_t pid = 0;
  std::string comm;          // the kernel's name, at most 15 bytes
  char state = '?';          // 'R', 'S', 'Z' ...
  pid_t ppid = 0;
  uint32_t flags = 0;        // PF_* bits
  uint64_t user_ticks = 0;   // clock ticks (sysconf(_SC_CLK_TCK))
  uint64_t kernel_ticks = 0;
  int nice = 0;
  uint32_t threads = 0;
  uint64_t start_ticks = 0;  // since boot
  int exit_code = 0;         // wait status, meaningful for a zombie
};

// Reads /proc/PID/stat; false when the process does not exist (or vanished).
bool ReadProcStat(pid_t pid, ProcStat* stat);

// True for a kernel thread (no executable, no user memory).
bool IsKernelThread(const ProcStat& stat);

// The name Windows would give the process: the executable's file name from
// /proc/PID/exe, else the first word of its command line, else the kernel's
// name; ".exe" is added when the name has no extension, except for kernel
// threads, which have no executable. UTF-8.
std::string ProcessImageName(pid_t pid, const ProcStat& stat);

// Clock ticks of /proc as 100-ns units.
uint64_t TicksToFileTimeUnits(uint64_t ticks);

// The moment the process started, as a FILETIME count (100 ns since 1601).
uint64_t StartAsFileTime(const ProcStat& stat);

// The current real time as a FILETIME count.
uint64_t RealTimeAsFileTime();

}  // namespace quarn
