/*
 * Decides from the list rows whether any automatic or boot-time schedule is enabled and sets the
 * service, tray program and boot entry to match. AnyEnabled sorts rows by their type and status
 * texts. The automatic path starts or stops the service by running its executable from the install
 * folder with a command word.
 */
#include "schedule_apply.h"

#include "program_processes.h"
#include "registry_names.h"
#include "schedule_row.h"
#include "service_state.h"
#include "settings.h"
#include "standing_boot_entry.h"

namespace {

// bootTime selects which kind counts. An empty list answers false, which leads to the disabling
// branch.
bool AnyEnabled(const std::vector<ScheduleRowState>& rows, bool bootTime) {
  for (const ScheduleRowState& row : rows)
    if (IsBootTimeRow(row.type) == bootTime && IsEnabledRow(row.status)) return true;
  return false;
}

// A program of the install folder (Path): Path, a backslash unless Path ends
// in one, and the file name.
std::u16string InstalledProgram(const WCHAR* file) {
  WCHAR path[1024];
  ReadSetting(kSubkeyNone, kValueInstallPath, path, 1024, u"");
  std::u16string program = path;
  // "D:\Tools" becomes "D:\Tools\" plus the file name. An empty Path gives the bare file name.
  if (!program.empty() && program.back() != u'\\') program += u'\\';
  return program + file;
}

void RunService(const WCHAR* word) {
  ShellExecuteW(nullptr, u"Open", InstalledProgram(u"QuarnDefragS.exe").c_str(), word, nullptr, SW_HIDE);
}

}  // namespace

void ApplyAutomaticSchedules(const std::vector<ScheduleRowState>& rows) {
  const std::u16string tray = InstalledProgram(kTrayProgram);
  // On the enabling side, each step runs only when its check does not report 1. Applying again
  // therefore does not start a second tray program.
  if (AnyEnabled(rows, false)) {
    if (IsServiceAutoStart(kDefragServiceName) != 1) SetServiceStartType(kDefragServiceName, 1);
    if (IsServiceRunning(kDefragServiceName) != 1) RunService(u"-r");
    if (IsProgramRunning(kTrayProgram) != 1) ShellExecuteW(nullptr, u"Open", tray.c_str(), nullptr, nullptr, SW_HIDE);
    // The Run value is rewritten on every apply and quoted, so a path with blanks stays one
    // argument.
    WriteMachineValue(kRunKey, kValueTrayRun, (u"\"" + tray + u"\"").c_str());
  } else {
    // The disabling side runs every step without first checking the service or the tray program.
    RunService(u"-k");
    SetServiceStartType(kDefragServiceName, 0);
    CloseProgram(kTrayProgram);
    DeleteRegistryValue(HKEY_LOCAL_MACHINE, kRunKey, kValueTrayRun);
  }
}

void ApplyBootTimeSchedules(const std::vector<ScheduleRowState>& rows) {
  ApplyStandingBootEntry(AnyEnabled(rows, true));
}
