#include "boot_schedule.h"

#include <cstdio>

#include "utf16_text.h"

std::vector<ScheduleValue> BootScheduleValues(const BootSchedule& s) {
  char weekDayN[16];
  std::snprintf(weekDayN, sizeof weekDayN, "%d", s.weekDayN);
  return {
      {u"WeekDayN", Utf16FromAscii(weekDayN)},
      {u"WeekDay", s.weekDay},
      {u"MonthDay", s.monthDay},
      {u"FillGaps", OnOffText(s.fillGaps)},
      {u"OptimizeDir", OnOffText(s.optimizeDir)},
      {u"FreeSpace", OnOffText(s.freeSpace)},
      {u"OptimizeSystem", OnOffText(s.optimizeSystem)},
      {u"ExcludeFiles", OnOffText(s.excludeFiles)},
      {u"ExcludeFilesSize", OnOffText(s.excludeFilesSize)},
      {u"ExcludeSizeLow", s.excludeSizeLow.substr(0, 9)},
      {u"ExcludeSizeHigh", s.excludeSizeHigh.substr(0, 9)},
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
