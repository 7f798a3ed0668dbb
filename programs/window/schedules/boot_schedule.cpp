/*
 * Turns a BootSchedule into its 18 stored values and writes them under a settings subkey. It works
 * like the automatic schedule but has no interval, idle, screen-saver or repeat values.
 */
#include "boot_schedule.h"

#include "schedule_record.h"

// Exactly one of EveryBoot, EveryWeek, EveryDay and EveryMonth is on, chosen by trigger.
// OptimizeSystem comes right after FreeSpace here, unlike in the automatic order. Enabled is
// always on.
std::vector<ScheduleValue> BootScheduleValues(const BootSchedule& s) {
  return {
      {kValueWeekDayN, WeekDayNumberText(s.weekDayN)},
      {kValueWeekDay, s.weekDay},
      {kValueMonthDay, s.monthDay},
      {kValueFillGaps, OnOffText(s.passes.fillGaps)},
      {kValueOptimizeDir, OnOffText(s.passes.optimizeDir)},
      {kValueFreeSpace, OnOffText(s.passes.freeSpace)},
      {kValueOptimizeSystem, OnOffText(s.passes.optimizeSystem)},
      {kValueExcludeFiles, OnOffText(s.excludeFiles)},
      {kValueExcludeFilesSize, OnOffText(s.excludeFilesSize)},
      {kValueExcludeSizeLow, StoredSizeText(s.excludeSizeLow)},
      {kValueExcludeSizeHigh, StoredSizeText(s.excludeSizeHigh)},
      {kValueDeleteFiles, OnOffText(s.deleteFiles)},
      {kValueEveryBoot, OnOffText(s.trigger == BootTrigger::EveryBoot)},
      {kValueEveryWeek, OnOffText(s.trigger == BootTrigger::EveryWeek)},
      {kValueEveryDay, OnOffText(s.trigger == BootTrigger::EveryDay)},
      {kValueEveryMonth, OnOffText(s.trigger == BootTrigger::EveryMonth)},
      {kValueDrives, s.drives},
      {kValueEnabled, kSettingOn},
  };
}

void SaveBootSchedule(const std::u16string& subkey, const BootSchedule& schedule) {
  WriteScheduleValues(subkey, BootScheduleValues(schedule));
}
