// BootSchedule: what the wizard's boot-time options page holds, and the 18
// values it is saved as, in the order in which they are written.
#pragma once

#include <string>
#include <vector>

#include "schedule_value.h"

// The four triggers of a boot-time schedule; exactly one is chosen.
enum class BootTrigger { EveryBoot, EveryWeek, EveryDay, EveryMonth };

struct BootSchedule {
  int weekDayN = 1;                 // 0 = Sunday .. 6 = Saturday, -1 when none
  std::u16string weekDay = u"Monday";
  std::u16string monthDay = u"01";
  bool fillGaps = false;
  bool optimizeDir = false;
  bool freeSpace = false;
  bool optimizeSystem = false;
  bool excludeFiles = false;
  bool excludeFilesSize = false;
  std::u16string excludeSizeLow;    // at most 9 digits, may be empty
  std::u16string excludeSizeHigh;
  bool deleteFiles = false;
  BootTrigger trigger = BootTrigger::EveryBoot;
  std::u16string drives;            // ScheduleDrivesText
};

// The 18 values, WeekDayN first and Enabled ("1") last.
std::vector<ScheduleValue> BootScheduleValues(const BootSchedule& schedule);

// Writes the 18 values into settings key + subkey ("AutoBTDefrag\<name>", or
// "AutoBTDefrag" for the template).
void SaveBootSchedule(const std::u16string& subkey, const BootSchedule& schedule);
