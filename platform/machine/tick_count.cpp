// GetTickCount64: the milliseconds of the host's monotonic
// clock since the machine's start (machine_start.h), times the machine's time
// scale. The monotonic clock never steps back when the wall clock is set, so
// the count stays monotonic while the scale and the start stay.

#include <time.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "quarn/machine_paths.h"
#include "quarn/machine_start.h"
#include "machine/time_scale.h"
#include "win/errors.h"
#include "win/sync.h"

namespace {

std::filesystem::path StartFile() { return quarn::MachineRunDir() / "machine-start"; }

uint64_t HostClockMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// The host milliseconds at which the machine last started: 0 (the host's
// start) when it was never booted or its mark cannot be read, or when the
// mark lies ahead of now (a mark from before the host itself restarted).
uint64_t StartMilliseconds(uint64_t now) {
  std::ifstream file(StartFile());
  uint64_t start = 0;
  if (!(file >> start) || start > now) return 0;
  return start;
}

}  // namespace

namespace quarn {

bool MarkMachineStart(std::string* error) {
  std::error_code code;
  std::filesystem::create_directories(MachineRunDir(), code);
  const std::filesystem::path file = StartFile();
  std::ofstream out(file, std::ios::trunc);
  out << HostClockMilliseconds() << '\n';
  out.close();
  if (!out) {
    *error = "cannot write " + file.string();
    return false;
  }
  return true;
}

}  // namespace quarn

ULONGLONG GetTickCount64() {
  DWORD last_error = GetLastError();
  const uint64_t now = HostClockMilliseconds();
  const uint64_t uptime = now - StartMilliseconds(now);
  SetLastError(last_error);
  return uptime * static_cast<ULONGLONG>(quarn::TimeScale());
}
