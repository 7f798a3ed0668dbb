// GetSystemTimes: the processor times of the whole machine from /proc/stat.

#include <fstream>
#include <sstream>
#include <string>

#include "proc_reader.h"
#include "win/errors.h"
#include "win/system.h"

namespace {

void Store(uint64_t value, PFILETIME out) {
  if (out == nullptr) return;
  out->dwLowDateTime = static_cast<DWORD>(value);
  out->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

}  // namespace

BOOL GetSystemTimes(PFILETIME lpIdleTime, PFILETIME lpKernelTime, PFILETIME lpUserTime) {
  // The first line sums every processor: "cpu user nice system idle iowait
  // irq softirq steal guest guest_nice" in clock ticks. Guest time is already
  // part of user time, and stolen time belongs to no one here.
  std::ifstream in("/proc/stat");
  std::string line;
  std::getline(in, line);
  std::istringstream words(line);
  std::string label;
  uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
  words >> label >> user >> nice >> system >> idle >> iowait >> irq >> softirq;
  if (label != "cpu" || words.fail()) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  uint64_t idle_time = quarn::TicksToFileTimeUnits(idle + iowait);
  // As on Windows, the kernel time includes the idle time.
  Store(idle_time, lpIdleTime);
  Store(idle_time + quarn::TicksToFileTimeUnits(system + irq + softirq), lpKernelTime);
  Store(quarn::TicksToFileTimeUnits(user + nice), lpUserTime);
  return TRUE;
}
