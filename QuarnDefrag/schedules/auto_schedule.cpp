#include "auto_schedule.h"

#include <cstdio>

#include "utf16_text.h"

namespace {

// A size edit's text as stored: at most 9 characters.
std::u16string SizeText(const std::u16string& text) { return text.substr(0, 9); }

}  // namespace

std::vector<ScheduleValue> AutoScheduleValues(const AutoSchedule& s) {
  char weekDayN[16];
  std::snprintf(weekDayN, sizeof weekDayN, "%d", s.weekDayN);
  return {
      {u"WeekDayN", Utf16FromAscii(weekDayN)},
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
      {u"ExcludeSizeLow", SizeText(s.excludeSizeLow)},
      {u"ExcludeSizeHigh", SizeText(s.excludeSizeHigh)},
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

void SaveAutoSchedule(const std::u16string& subkey, const AutoSchedule& schedule) {
  WriteScheduleValues(subkey, AutoScheduleValues(schedule));
}
