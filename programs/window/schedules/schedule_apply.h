// Bringing the machine into line with the Scheduler list: the service, the
// tray program and its logon start for the automatic rows, the standing
// boot-time entry for the boot-time rows. Both run on the window thread and
// test no result: a missing service or program changes nothing.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

// What the two functions read of a list row: its type and status columns.
struct ScheduleRowState {
  std::u16string type;
  std::u16string status;
};

// The service's name in the service manager, and the tray program.
inline constexpr const WCHAR kDefragServiceName[] = u"QuarnDefrag";
inline constexpr const WCHAR kTrayProgram[] = u"QuarnADT.exe";

// An enabled automatic row: the service starts automatically and runs ("-r"
// when it does not), the tray program runs and its Run value is written.
// None: "-k", the service disabled, the tray program closed, its Run value
// deleted.
void ApplyAutomaticSchedules(const std::vector<ScheduleRowState>& rows);
// An enabled boot-time row: the standing entry in BootExecute; none: every
// copy of it removed.
void ApplyBootTimeSchedules(const std::vector<ScheduleRowState>& rows);
