/*
 * Turns an AutoSchedule into the named text values it is stored as and writes them under a
 * settings subkey. AutoScheduleValues builds the list and SaveAutoSchedule hands it to
 * WriteScheduleValues, so the list's order is the order of writing.
 */
#include "auto_schedule.h"

#include "schedule_record.h"

// Each of the five trigger values is set by comparing trigger, so exactly one of Regular,
// EveryWeek, EveryMonth, SSD and ITD is on. Enabled is always on, so saving a schedule also
// enables it.
std::vector<ScheduleValue> AutoScheduleValues(const AutoSchedule& s) {
  // Times go through ClockTimeText and sizes through StoredSizeText. Booleans become OnOffText,
  // and the other text fields are stored as they are held.
  return {
      {kValueWeekDayN, WeekDayNumberText(s.weekDayN)},
      {kValueWeekDay, s.weekDay},
      {kValueMonthDay, s.monthDay},
      {kValueADTime, s.adTime},
      {kValueWeekTime, ClockTimeText(s.weekTime)},
      {kValueMonthTime, ClockTimeText(s.monthTime)},
      {kValueFillGaps, OnOffText(s.passes.fillGaps)},
      {kValueOptimizeDir, OnOffText(s.passes.optimizeDir)},
      {kValueFreeSpace, OnOffText(s.passes.freeSpace)},
      {kValueExcludeFiles, OnOffText(s.excludeFiles)},
      {kValueExcludeFilesSize, OnOffText(s.excludeFilesSize)},
      {kValueExcludeSizeLow, StoredSizeText(s.excludeSizeLow)},
      {kValueExcludeSizeHigh, StoredSizeText(s.excludeSizeHigh)},
      {kValueDeleteFiles, OnOffText(s.deleteFiles)},
      {kValueOptimizeSystem, OnOffText(s.passes.optimizeSystem)},
      {kValueEveryStartup, OnOffText(s.everyStartup)},
      {kValueRepeat, OnOffText(s.repeat)},
      {kValueRegular, OnOffText(s.trigger == AutoTrigger::Regular)},
      {kValueEveryWeek, OnOffText(s.trigger == AutoTrigger::EveryWeek)},
      {kValueEveryMonth, OnOffText(s.trigger == AutoTrigger::EveryMonth)},
      {kValueSSD, OnOffText(s.trigger == AutoTrigger::ScreenSaver)},
      {kValueSSR, OnOffText(s.ssr)},
      {kValueSSRDays, s.ssrDays},
      {kValueITD, OnOffText(s.trigger == AutoTrigger::IdleTime)},
      {kValueITR, OnOffText(s.itr)},
      {kValueITRDays, s.itrDays},
      {kValueIdleTime, s.idleTime},
      {kValueFactor, s.factor},
      {kValueDrives, s.drives},
      {kValueEnabled, kSettingOn},
  };
}

void SaveAutoSchedule(const std::u16string& subkey, const AutoSchedule& schedule) {
  WriteScheduleValues(subkey, AutoScheduleValues(schedule));
}
