/*
 * Turns a boot-time schedule into its 18 named text values and writes them under a settings
 * subkey.
 */
#include "boot_schedule.h"

std::vector<ScheduleValue> BootScheduleValues(const BootSchedule& s) {
  // The trigger becomes four flags, and since the enum has just these four values, exactly one of
  // them is "1". The size bounds and drives are copied as text unchanged, and Enabled is always
  // "1".
  return {
      {u"WeekDayN", WeekDayNumberText(s.weekDayN)},
      {u"WeekDay", s.weekDay},
      {u"MonthDay", s.monthDay},
      {u"FillGaps", OnOffText(s.fillGaps)},
      {u"OptimizeDir", OnOffText(s.optimizeDir)},
      {u"FreeSpace", OnOffText(s.freeSpace)},
      {u"OptimizeSystem", OnOffText(s.optimizeSystem)},
      {u"ExcludeFiles", OnOffText(s.excludeFiles)},
      {u"ExcludeFilesSize", OnOffText(s.excludeFilesSize)},
      {u"ExcludeSizeLow", StoredSizeText(s.excludeSizeLow)},
      {u"ExcludeSizeHigh", StoredSizeText(s.excludeSizeHigh)},
      {u"DeleteFiles", OnOffText(s.deleteFiles)},
      {u"EveryBoot", OnOffText(s.trigger == BootTrigger::EveryBoot)},
      {u"EveryWeek", OnOffText(s.trigger == BootTrigger::EveryWeek)},
      {u"EveryDay", OnOffText(s.trigger == BootTrigger::EveryDay)},
      {u"EveryMonth", OnOffText(s.trigger == BootTrigger::EveryMonth)},
      {u"Drives", s.drives},
      {u"Enabled", u"1"},
  };
}

void SaveBootSchedule(const std::u16string& subkey, const BootSchedule& schedule) {
  WriteScheduleValues(subkey, BootScheduleValues(schedule));
}
