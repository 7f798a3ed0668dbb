/*
 * Decides whether a defragmentation run may start: CheckCanRun tries the battery level, the
 * no-battery-run setting (service mode only), the installation's settings and other defragmenters
 * in that order, and answers the code of the first that refuses, or kRunAllowed. Each test reads
 * system state afresh and keeps nothing between calls. The defragmenter test walks one process
 * snapshot twice, first to learn this process's own executable name, then to find any other
 * process bearing that name or a known one, and last asks the service's status record whether it
 * is busy.
 */
#include "pre_run_check.h"

#include <cstdlib>

#include "defrag_job.h"
#include "engine_strings.h"
#include "registry_names.h"
#include "settings.h"
#include "status_record_link.h"

namespace {

constexpr BYTE kAcOffline = 0;
constexpr BYTE kAcOnline = 1;
constexpr BYTE kBatteryLow = 2;
constexpr BYTE kBatteryCritical = 4;
constexpr BYTE kBatteryNone = 128;
constexpr BYTE kBatteryUnknown = 255;

constexpr DWORD kSettingChars = 1024;
constexpr DWORD kProcessNameChars = 1024;

// Executable names that count as running defragmenters besides this
// program's own.
constexpr const WCHAR* kDefragmenterNames[] = {
    u"defrag.exe",         u"dfrgntfs.exe", u"dfrgfat.exe", u"dfrg.msc",
    u"dfrggui.exe",        u"QuarnDefragGUI.exe", u"QuarnDC.exe", u"QuarnFD.exe",
};

constexpr WCHAR kServiceExecutable[] = u"QuarnDefragS.exe";

INT32 IsDefragmenterName(const WCHAR* name, const WCHAR* ownName) {
  if (EqualsNoCase(name, ownName)) return 1;
  for (const WCHAR* known : kDefragmenterNames) {
    if (EqualsNoCase(name, known)) return 1;
  }
  return 0;
}

// 1 when the service's status record exists and says a run is in progress
// (idle 0). A record that is absent, or that cannot be mapped or locked,
// cannot tell a busy service: 0. Every handle and the view are released.
INT32 IsServiceBusy() {
  StatusRecordLink link(FILE_MAP_READ);
  // Lock waits without a time limit, so a holder that never unlocks keeps this call waiting.
  if (link.TryOpen() != StatusRecordLink::OpenStep::kOpen || !link.Lock(INFINITE)) return 0;
  const INT32 busy = link.record()->idle == 0 ? 1 : 0;
  link.Unlock();
  return busy;
}

}  // namespace

INT32 IsBatteryLow() {
  SYSTEM_POWER_STATUS power;
  if (!GetSystemPowerStatus(&power)) return 0;
  // Only an AC status of exactly 1 skips the battery test; an unknown AC status goes on to it.
  if (power.ACLineStatus == kAcOnline) return 0;
  if (power.BatteryFlag == kBatteryNone || power.BatteryFlag == kBatteryUnknown) return 0;
  // The flag is compared whole: a flag with other bits set beside low or critical, such as
  // charging, answers 0.
  return (power.BatteryFlag == kBatteryLow || power.BatteryFlag == kBatteryCritical) ? 1 : 0;
}

INT32 IsNoBatteryRunSet() {
  SYSTEM_POWER_STATUS power;
  if (!GetSystemPowerStatus(&power)) return 0;
  // An unknown AC status is not offline, so it answers 0 here too.
  if (power.ACLineStatus != kAcOffline) return 0;
  WCHAR value[kSettingChars];
  ReadSetting(kSubkeyAutoDefrag, kValueNoBatteryRun, value, kSettingChars, u"");
  // Only the exact text "1" counts; an absent setting reads as the empty default and answers 0.
  return (value[0] == u'1' && value[1] == 0) ? 1 : 0;
}

INT32 IsInstallationValid() {
  WCHAR* value = AllocString(kJobTextChars, nullptr);
  // With no buffer the installation counts as invalid and the run is refused.
  if (value == nullptr) return 0;
  INT32 valid = 1;
  ReadSetting(kSubkeyNone, kValueInstallPath, value, kJobTextChars, u"");
  if (value[0] == 0) valid = 0;
  if (valid) {
    ReadSetting(kSubkeyNone, kValueWindowsDirectory, value, kJobTextChars, u"");
    if (value[0] == 0) valid = 0;
  }
  std::free(value);
  return valid;
}

INT32 IsOtherDefragRunning() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  // A failed snapshot counts as a running defragmenter, so doubt refuses the run.
  if (snapshot == INVALID_HANDLE_VALUE) return 1;

  DWORD ownId = GetCurrentProcessId();
  WCHAR ownName[kProcessNameChars];
  ownName[0] = 0;
  INT32 foundSelf = 0;
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == ownId) {
      CopyTextBounded(ownName, kProcessNameChars, entry.szExeFile);
      foundSelf = 1;
      break;
    }
  }
  // Without its own name the process cannot tell its copies apart, so it refuses.
  if (!foundSelf) {
    CloseHandle(snapshot);
    return 1;
  }

  INT32 running = 0;
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    // Skipping this process lets its own name match only other copies of it.
    if (entry.th32ProcessID == ownId) continue;
    if (IsDefragmenterName(entry.szExeFile, ownName)) {
      running = 1;
      break;
    }
  }
  CloseHandle(snapshot);
  if (running) return 1;

  // The service process does not consult its own status record.
  if (!EqualsNoCase(ownName, kServiceExecutable) && IsServiceBusy()) return 1;
  return 0;
}

INT32 CheckCanRun(INT32 ignored, INT32 serviceMode) {
  (void)ignored;
  if (IsBatteryLow()) return kRunBatteryLow;
  if (serviceMode == 1 && IsNoBatteryRunSet()) return kRunNoBatteryRun;
  if (!IsInstallationValid()) return kRunInstallationCorrupt;
  if (IsOtherDefragRunning()) return kRunOtherDefragRunning;
  return kRunAllowed;
}
