/*
 * Builds and writes the two built-in schedule records. Each Recommended…Values function lists its
 * trigger and timing values, appends the pass and list values both records share, and puts Drives
 * last. WriteRecord writes the record's empty default value and then the list under the kind's
 * parent key and the built-in name.
 */
#include "recommended_schedules.h"

#include "registry_names.h"
#include "schedule_key.h"
#include "schedule_lists.h"
#include "schedule_names.h"
#include "settings.h"

namespace {

// The values both built-in records share: passes, lists and sizes.
void AppendPassesAndLists(std::vector<ScheduleValue>* values) {
  // Every pass is on and the exclude lists are used. Deleting files and excluding by size are off,
  // and both size bounds are empty.
  values->insert(values->end(), {{kValueFillGaps, kSettingOn},
                                 {kValueOptimizeDir, kSettingOn},
                                 {kValueFreeSpace, kSettingOn},
                                 {kValueOptimizeSystem, kSettingOn},
                                 {kValueExcludeFiles, kSettingOn},
                                 {kValueDeleteFiles, kSettingOff},
                                 {kValueExcludeFilesSize, kSettingOff},
                                 {kValueExcludeSizeLow, u""},
                                 {kValueExcludeSizeHigh, u""}});
}

void WriteRecord(ScheduleKind kind, const WCHAR* name, const std::vector<ScheduleValue>& values) {
  const std::u16string key = ScheduleKey(kind, name);
  WriteSetting(key.c_str(), u"", u"");
  WriteScheduleValues(key, values);
}

}  // namespace

// These 20 values, plus the 9 shared ones and Drives, make the same 30 that an AutoSchedule is
// saved as. Only ITD is on among the triggers, so the schedule runs on idle time. The week and
// month fields still get values so the record is complete.
std::vector<ScheduleValue> RecommendedAutoValues(const std::u16string& windowsDrive) {
  std::vector<ScheduleValue> values{
      {kValueEnabled, kSettingOn},
      {kValueRegular, kSettingOff},
      {kValueSSD, kSettingOff},
      {kValueITD, kSettingOn},
      {kValueEveryWeek, kSettingOff},
      {kValueEveryMonth, kSettingOff},
      {kValueEveryStartup, kSettingOn},
      {kValueRepeat, kSettingOn},
      {kValueADTime, std::u16string(u"30 ") + kMinutesWord},
      {kValueITR, kSettingOn},
      {kValueITRDays, u"01"},
      {kValueIdleTime, std::u16string(u"05 ") + kMinutesWord},
      {kValueFactor, u"05"},
      {kValueSSR, kSettingOff},
      {kValueSSRDays, u"01"},
      {kValueWeekDayN, u"1"},
      {kValueWeekDay, u"Monday"},
      {kValueWeekTime, u"12 36"},
      {kValueMonthDay, u"01"},
      {kValueMonthTime, u"12 36"},
  };
  AppendPassesAndLists(&values);
  values.push_back({kValueDrives, windowsDrive});
  return values;
}

// These 8 values, plus the 9 shared ones and Drives, give the 18 of a boot-time record. Only
// EveryWeek is on, set to WeekDayN 0 and Sunday.
std::vector<ScheduleValue> RecommendedBootValues(const std::vector<std::u16string>& drives) {
  std::vector<ScheduleValue> values{
      {kValueEnabled, kSettingOn},     {kValueEveryBoot, kSettingOff},    {kValueEveryDay, kSettingOff},   {kValueEveryWeek, kSettingOn},
      {kValueEveryMonth, kSettingOff},  {kValueWeekDayN, u"0"},     {kValueWeekDay, u"Sunday"}, {kValueMonthDay, u"01"},
  };
  AppendPassesAndLists(&values);
  // The listed drives are joined without a trailing blank.
  values.push_back({kValueDrives, JoinScheduleDrives(drives, DriveListEnd::kNoTrailingBlank)});
  return values;
}

void WriteRecommendedAutoSchedule() {
  WCHAR windows[1024];
  // With the empty default, substr(0, 2) gives an empty Drives value, which TickedDriveRows reads
  // as every drive. For "C:\Windows" it gives "C:".
  ReadSetting(kSubkeyNone, kValueWindowsDirectory, windows, 1024, u"");
  WriteRecord(ScheduleKind::Automatic, kRecommendedAutoName,
              RecommendedAutoValues(std::u16string(windows).substr(0, 2)));
}

void WriteRecommendedBootSchedule(const std::vector<std::u16string>& drives) {
  WriteRecord(ScheduleKind::BootTime, kRecommendedBootName, RecommendedBootValues(drives));
}
