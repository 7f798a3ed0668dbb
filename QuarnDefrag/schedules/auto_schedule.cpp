/*
 * Turns an automatic schedule into the 30 named text values it is stored as, and writes them in
 * that order under a settings subkey.
 */
#include "auto_schedule.h"

std::vector<ScheduleValue> AutoScheduleValues(const AutoSchedule& s) {
  // The trigger becomes five flags (Regular, EveryWeek, EveryMonth, SSD and ITD), each "1" only
  // for its own trigger. Times become "HH MM" text, so 9:05 is "09 05". Enabled is always "1".
  return {
      {u"WeekDayN", WeekDayNumberText(s.weekDayN)},
      {u"WeekDay", s.weekDay},
      {u"MonthDay", s.monthDay},
      {u"ADTime", s.adTime},
      {u"WeekTime", ClockTimeText(s.weekTime)},
      {u"MonthTime", ClockTimeText(s.monthTime)},
      {u"FillGaps", OnOffText(s.fillGaps)},
      {u"OptimizeDir", OnOffText(s.optimizeDir)},
      {u"FreeSpace", OnOffText(s.freeSpace)},
      {u"ExcludeFiles", OnOffText(s.excludeFiles)},
      {u"ExcludeFilesSize", OnOffText(s.excludeFilesSize)},
      {u"ExcludeSizeLow", StoredSizeText(s.excludeSizeLow)},
      {u"ExcludeSizeHigh", StoredSizeText(s.excludeSizeHigh)},
      {u"DeleteFiles", OnOffText(s.deleteFiles)},
      {u"OptimizeSystem", OnOffText(s.optimizeSystem)},
      {u"EveryStartup", OnOffText(s.everyStartup)},
      {u"Repeat", OnOffText(s.repeat)},
      {u"Regular", OnOffText(s.trigger == AutoTrigger::Regular)},
      {u"EveryWeek", OnOffText(s.trigger == AutoTrigger::EveryWeek)},
      {u"EveryMonth", OnOffText(s.trigger == AutoTrigger::EveryMonth)},
      {u"SSD", OnOffText(s.trigger == AutoTrigger::ScreenSaver)},
      {u"SSR", OnOffText(s.ssr)},
      {u"SSRDays", s.ssrDays},
      {u"ITD", OnOffText(s.trigger == AutoTrigger::IdleTime)},
      {u"ITR", OnOffText(s.itr)},
      {u"ITRDays", s.itrDays},
      {u"IdleTime", s.idleTime},
      {u"Factor", s.factor},
      {u"Drives", s.drives},
      {u"Enabled", u"1"},
  };
}

// Writes every value from AutoScheduleValues as its own setting, in list order.
void SaveAutoSchedule(const std::u16string& subkey, const AutoSchedule& schedule) {
  WriteScheduleValues(subkey, AutoScheduleValues(schedule));
}
