// GetSystemTimes: the processor times of the whole machine, from /proc/stat
// or made up to show the load machine.ini fixes.

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "quarn/machine_config.h"
#include "processes/proc_reader.h"
#include "machine/system_times.h"
#include "win/errors.h"
#include "win/system.h"

namespace {

using CpuTimes = quarn::MachineTimes;

bool ReadProcStatTimes(CpuTimes* times) {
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
  if (label != "cpu" || words.fail()) return false;
  times->idle = quarn::TicksToFileTimeUnits(idle + iowait);
  times->kernel = times->idle + quarn::TicksToFileTimeUnits(system + irq + softirq);
  times->user = quarn::TicksToFileTimeUnits(user + nice);
  return true;
}

// Times that advance with the real clock at the fixed load: of every
// processor's elapsed time, `load` percent is busy (half kernel, half user)
// and the rest idle. They start from the real times at their first use and
// then run on by themselves, so a change of the load never makes them run
// backwards (a process that goes back to the real times may see a step).
class FixedLoadTimes {
 public:
  void Next(int load, CpuTimes* times) {
    std::lock_guard<std::mutex> guard(lock_);
    auto now = std::chrono::steady_clock::now();
    if (!started_) {
      if (!ReadProcStatTimes(&times_)) times_ = CpuTimes{};
      started_ = true;
    } else {
      uint64_t elapsed = static_cast<uint64_t>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(now - last_).count() / 100);
      elapsed *= static_cast<uint64_t>(sysconf(_SC_NPROCESSORS_ONLN));
      uint64_t busy = elapsed * static_cast<uint64_t>(load) / 100;
      times_.idle += elapsed - busy;
      times_.kernel += elapsed - busy + busy / 2;
      times_.user += busy - busy / 2;
    }
    last_ = now;
    *times = times_;
  }

 private:
  std::mutex lock_;
  bool started_ = false;
  std::chrono::steady_clock::time_point last_;
  CpuTimes times_;
};

FixedLoadTimes& Fixed() {
  static FixedLoadTimes* fixed = new FixedLoadTimes;  // outlives static destructors
  return *fixed;
}

void Store(uint64_t value, PFILETIME out) {
  if (out == nullptr) return;
  out->dwLowDateTime = static_cast<DWORD>(value);
  out->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

}  // namespace

namespace quarn {

bool ReadMachineTimes(MachineTimes* times) {
  std::shared_ptr<const MachineConfig> machine;
  if (!MachineIfPresent(&machine)) return false;  // reported there, ERROR_INVALID_DATA
  if (machine && machine->processor_load) {
    Fixed().Next(*machine->processor_load, times);
  } else if (!ReadProcStatTimes(times)) {
    SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
  return true;
}

}  // namespace quarn

BOOL GetSystemTimes(PFILETIME lpIdleTime, PFILETIME lpKernelTime, PFILETIME lpUserTime) {
  CpuTimes times;
  if (!quarn::ReadMachineTimes(&times)) return FALSE;
  Store(times.idle, lpIdleTime);
  Store(times.kernel, lpKernelTime);
  Store(times.user, lpUserTime);
  return TRUE;
}
