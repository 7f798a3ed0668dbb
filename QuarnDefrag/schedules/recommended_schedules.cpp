/*
 * Builds the two built-in schedule records, automatic and boot-time, as name/value lists and
 * writes each one under its schedule key. Both records share the same pass, list and size values,
 * which are appended after their trigger values and before Drives.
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
  values->insert(values->end(), {{u"FillGaps", u"1"},
                                 {u"OptimizeDir", u"1"},
                                 {u"FreeSpace", u"1"},
                                 {u"OptimizeSystem", u"1"},
                                 {u"ExcludeFiles", u"1"},
                                 {u"DeleteFiles", u"0"},
                                 {u"ExcludeFilesSize", u"0"},
                                 {u"ExcludeSizeLow", u""},
                                 {u"ExcludeSizeHigh", u""}});
}

// The key's unnamed value is written empty before the record's named values are written.
void WriteRecord(ScheduleKind kind, const WCHAR* name, const std::vector<ScheduleValue>& values) {
  const std::u16string key = ScheduleKey(kind, name);
  WriteSetting(key.c_str(), u"", u"");
  WriteScheduleValues(key, values);
}

}  // namespace

// The automatic record runs on idle time (ITD 1), also at every startup, repeated, for the drive
// passed in.
std::vector<ScheduleValue> RecommendedAutoValues(const std::u16string& windowsDrive) {
  std::vector<ScheduleValue> values{
      {u"Enabled", u"1"},
      {u"Regular", u"0"},
      {u"SSD", u"0"},
      {u"ITD", u"1"},
      {u"EveryWeek", u"0"},
      {u"EveryMonth", u"0"},
      {u"EveryStartup", u"1"},
      {u"Repeat", u"1"},
      {u"ADTime", std::u16string(u"30 ") + kMinutesWord},
      {u"ITR", u"1"},
      {u"ITRDays", u"01"},
      {u"IdleTime", std::u16string(u"05 ") + kMinutesWord},
      {u"Factor", u"05"},
      {u"SSR", u"0"},
      {u"SSRDays", u"01"},
      {u"WeekDayN", u"1"},
      {u"WeekDay", u"Monday"},
      {u"WeekTime", u"12 36"},
      {u"MonthDay", u"01"},
      {u"MonthTime", u"12 36"},
  };
  AppendPassesAndLists(&values);
  values.push_back({u"Drives", windowsDrive});
  return values;
}

// The boot record runs weekly on Sunday (WeekDayN 0). Drives are joined by single spaces with none
// at the end: {"C:", "D:"} gives "C: D:", and an empty list gives an empty value.
std::vector<ScheduleValue> RecommendedBootValues(const std::vector<std::u16string>& drives) {
  std::vector<ScheduleValue> values{
      {u"Enabled", u"1"},     {u"EveryBoot", u"0"},    {u"EveryDay", u"0"},   {u"EveryWeek", u"1"},
      {u"EveryMonth", u"0"},  {u"WeekDayN", u"0"},     {u"WeekDay", u"Sunday"}, {u"MonthDay", u"01"},
  };
  AppendPassesAndLists(&values);
  std::u16string joined;
  for (const std::u16string& drive : drives) joined += (joined.empty() ? u"" : u" ") + drive;
  values.push_back({u"Drives", joined});
  return values;
}

void WriteRecommendedAutoSchedule() {
  WCHAR windows[1024];
  ReadSetting(kSubkeyNone, kValueWindowsDirectory, windows, 1024, u"");
  // Drives is the first two characters of the stored Windows directory, so "C:\Windows" gives
  // "C:". An empty or unread setting gives an empty value.
  WriteRecord(ScheduleKind::Automatic, kRecommendedAutoName,
              RecommendedAutoValues(std::u16string(windows).substr(0, 2)));
}

void WriteRecommendedBootSchedule(const std::vector<std::u16string>& drives) {
  WriteRecord(ScheduleKind::BootTime, kRecommendedBootName, RecommendedBootValues(drives));
}
