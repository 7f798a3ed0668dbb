// The clock: GetLocalTime, GetSystemTimeAsFileTime and the local-time
// conversion, from the real clock or machine.ini's fixed clock,
// scaled by machine.ini's time scale (time_scale.h).

#include <time.h>

#include "quarn/machine_config.h"
#include "processes/proc_reader.h"
#include "win/errors.h"
#include "win/system.h"

namespace {

// 1970-01-01 in FILETIME units.
constexpr uint64_t kUnixEpochUnits = 116444736000000000ull;

struct ClockNow {
  uint64_t utc;          // FILETIME units
  int64_t local_offset;  // local minus UTC, FILETIME units
};

uint64_t UnitsOf(const quarn::ClockFields& fields) {
  SYSTEMTIME t = {};
  t.wYear = static_cast<WORD>(fields.year);
  t.wMonth = static_cast<WORD>(fields.month);
  t.wDay = static_cast<WORD>(fields.day);
  t.wHour = static_cast<WORD>(fields.hour);
  t.wMinute = static_cast<WORD>(fields.minute);
  t.wSecond = static_cast<WORD>(fields.second);
  t.wMilliseconds = static_cast<WORD>(fields.millisecond);
  FILETIME units = {};
  SystemTimeToFileTime(&t, &units);  // machine.ini's parser checked the fields
  return (static_cast<uint64_t>(units.dwHighDateTime) << 32) | units.dwLowDateTime;
}

ClockNow Now() {
  std::shared_ptr<const quarn::MachineConfig> machine;
  DWORD last_error = GetLastError();
  bool usable = quarn::MachineIfPresent(&machine);  // a broken machine.ini is reported there
  SetLastError(last_error);                          // and the clock goes on: these calls cannot fail
  if (usable && machine && machine->clock) {
    const quarn::FixedClock& clock = *machine->clock;
    uint64_t system = UnitsOf(clock.system);
    ClockNow now = {system, static_cast<int64_t>(UnitsOf(clock.local) - system)};
    if (clock.run) {
      struct timespec real;
      clock_gettime(CLOCK_REALTIME, &real);
      int64_t elapsed_ns = static_cast<int64_t>(real.tv_sec) * 1000000000 + real.tv_nsec - clock.written_ns;
      if (elapsed_ns > 0) now.utc += static_cast<uint64_t>(elapsed_ns / 100) * static_cast<uint64_t>(machine->time_scale);
    }
    return now;
  }
  time_t seconds = time(nullptr);
  struct tm local;
  localtime_r(&seconds, &local);
  uint64_t utc = quarn::RealTimeAsFileTime();
  if (usable && machine && machine->time_scale > 1) {
    // A scaled clock runs faster from the moment machine.ini was written.
    uint64_t written = static_cast<uint64_t>(machine->written_ns / 100) + kUnixEpochUnits;
    if (utc > written) utc = written + (utc - written) * static_cast<uint64_t>(machine->time_scale);
  }
  return {utc, static_cast<int64_t>(local.tm_gmtoff) * 10000000};
}

FILETIME AsFileTime(uint64_t units) {
  return {static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
}

uint64_t UnitsOf(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Applies an offset to a FILETIME; FALSE (ERROR_INVALID_PARAMETER) when the
// result would leave the range FILETIME holds.
BOOL Shift(CONST FILETIME* from, int64_t offset, LPFILETIME to) {
  if (from == nullptr || to == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t units = UnitsOf(*from);
  if ((offset < 0 && units < static_cast<uint64_t>(-offset)) ||
      (offset > 0 && units > UINT64_MAX - static_cast<uint64_t>(offset))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *to = AsFileTime(units + static_cast<uint64_t>(offset));
  return TRUE;
}

}  // namespace

void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
  *lpSystemTimeAsFileTime = AsFileTime(Now().utc);
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  ClockNow now = Now();
  FILETIME local = AsFileTime(now.utc + static_cast<uint64_t>(now.local_offset));
  FileTimeToSystemTime(&local, lpSystemTime);
}

BOOL FileTimeToLocalFileTime(CONST FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
  return Shift(lpFileTime, Now().local_offset, lpLocalFileTime);
}
