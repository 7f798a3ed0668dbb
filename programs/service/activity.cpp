/*
 * Measures processor load over an interval: two samples of system and process times, taken a sleep
 * apart, are differenced by LoadBetween. Processes are found by walking a toolhelp snapshot and
 * testing executable names.
 */
#include "activity.h"

#include <limits>

#include "engine_strings.h"

namespace {

constexpr double kSystemShareLimit = 5.0;

ULONGLONG Units(const FILETIME& time) {
  // FILETIME splits a 64-bit count of 100-ns units into two 32-bit halves; shifting the high half
  // up 32 and OR-ing in the low half rebuilds it.
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Kernel plus user time of a process; 0 when it cannot be read.
ULONGLONG ProcessTime(HANDLE process) {
  FILETIME creation, exit, kernel, user;
  // The creation and exit times are required by the call but not used.
  if (process == nullptr || !GetProcessTimes(process, &creation, &exit, &kernel, &user)) return 0;
  return Units(kernel) + Units(user);
}

// The first process of the snapshot whose name passes the test, opened with
// the access; nullptr when none.
HANDLE OpenFirstProcess(bool (*matches)(const WCHAR*), DWORD access) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE process = nullptr;
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof(entry);
  // The walk stops at the first matching name; if OpenProcess then fails, the result is nullptr
  // and later matches are not tried.
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (matches(entry.szExeFile)) {
      process = OpenProcess(access, FALSE, entry.th32ProcessID);
      break;
    }
  }
  CloseHandle(snapshot);
  return process;
}

bool IsSystemName(const WCHAR* name) { return EqualsNoCase(name, u"System") != 0; }

}  // namespace

double LoadBetween(const LoadSample& first, const LoadSample& second) {
  double total = static_cast<double>(second.total) - static_cast<double>(first.total);
  double excluded = static_cast<double>(second.excluded) - static_cast<double>(first.excluded);
  double system = static_cast<double>(second.system) - static_cast<double>(first.system);
  // Example: with Δtotal 1000 and Δexcluded 700 the load is 30; a Δsystem of 20 gives a share of 2
  // and a result of 28, while 80 gives 8, which is capped, so the result is 25.
  double load = total != 0 ? 100.0 - 100.0 * excluded / total : 100.0;
  double share;
  if (total != 0) {
    share = 100.0 * system / total;
  } else {
    // What the division gives over no time at all: no work is not a
    // number, any work an infinite share.
    share = system == 0 ? std::numeric_limits<double>::quiet_NaN()
                        : (system > 0 ? std::numeric_limits<double>::infinity()
                                      : -std::numeric_limits<double>::infinity());
  }
  // A NaN share fails the comparison and is subtracted, so the result is NaN; a positive infinite
  // share takes the cap and gives 95.
  return share > kSystemShareLimit ? load - kSystemShareLimit : load - share;
}

LoadSample TakeLoadSample(HANDLE systemProcess, HANDLE screenSaver) {
  LoadSample sample;
  FILETIME idle{}, kernel{}, user{};
  // If the call fails, idle and total stay 0 and only the process times are added below.
  if (GetSystemTimes(&idle, &kernel, &user)) {
    sample.excluded = Units(idle);
    sample.total = Units(kernel) + Units(user);
  }
  // Time spent by this process and the screen saver counts as excluded, so it lowers the load as
  // idle time does.
  sample.excluded += ProcessTime(GetCurrentProcess()) + ProcessTime(screenSaver);
  sample.system = ProcessTime(systemProcess);
  return sample;
}

double GetCpuLoad(DWORD milliseconds) {
  HANDLE systemProcess = OpenSystemProcess();
  HANDLE screenSaver = OpenScreenSaverProcess();
  LoadSample first = TakeLoadSample(systemProcess, screenSaver);
  // Both handles are opened once, so both samples read the same processes and their differences
  // cover only this interval.
  Sleep(milliseconds);
  LoadSample second = TakeLoadSample(systemProcess, screenSaver);
  if (systemProcess != nullptr) CloseHandle(systemProcess);
  if (screenSaver != nullptr) CloseHandle(screenSaver);
  return LoadBetween(first, second);
}

bool IsScreenSaverName(const WCHAR* name) {
  size_t length = 0;
  while (name[length] != 0) ++length;
  // Only the last three characters are compared, so "a.scr" and "B.SCR" match, while a
  // two-character name never does.
  return length >= 3 && EqualsNoCase(name + length - 3, u"scr") != 0;
}

INT32 IsScreenSaverRunning() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  INT32 running = 0;
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof(entry);
  // Setting running to 1 ends the loop at the first screen saver found.
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !running; more = Process32NextW(snapshot, &entry))
    running = IsScreenSaverName(entry.szExeFile) ? 1 : 0;
  CloseHandle(snapshot);
  return running;
}

HANDLE OpenScreenSaverProcess() { return OpenFirstProcess(IsScreenSaverName, PROCESS_ALL_ACCESS); }

HANDLE OpenSystemProcess() { return OpenFirstProcess(IsSystemName, PROCESS_QUERY_INFORMATION); }
