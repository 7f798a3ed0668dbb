#include "schedule_row.h"

#include <cstdio>

#include "engine_strings.h"
#include "schedule_record.h"
#include "settings.h"
#include "utf16_text.h"

namespace {

// The type and time columns of an automatic record; each test that holds
// writes both again, so the last one wins.
void AutomaticTexts(const RecordLookup& value, bool twelveHour, ScheduleRow* row) {
  auto on = [&value](const WCHAR* name) { return value(name) == u"1"; };
  if (on(kValueRegular)) {
    row->type = u"Online";
    if (!on(kValueEveryStartup)) row->time = u"Defrag after every " + value(kValueADTime);
    else if (on(kValueRepeat)) row->time = u"Defrag at every startup + every " + value(kValueADTime);
    else row->time = u"Defrag at every startup";
  }
  if (on(kValueEveryWeek)) {
    row->type = u"Online";
    row->time = u"Defrag every " + value(kValueWeekDay) + u" at " + ClockText(value(kValueWeekTime), twelveHour);
  }
  if (on(kValueEveryMonth)) {
    row->type = u"Online";
    row->time = u"Defrag every " + value(kValueMonthDay) + u" of month at " +
                ClockText(value(kValueMonthTime), twelveHour);
  }
  if (on(kValueSSD)) {
    row->type = u"Screensaver";
    row->time = u"-";
  }
  if (on(kValueITD)) {
    row->type = u"Idle Time";
    row->time = u"Defrag when the computer has been idle for more than " + value(kValueIdleTime);
  }
}

void BootTimeTexts(const RecordLookup& value, ScheduleRow* row) {
  auto on = [&value](const WCHAR* name) { return value(name) == u"1"; };
  row->type = kBootTimeType;
  if (on(kValueEveryWeek)) row->time = u"Defrag every " + value(kValueWeekDay);
  if (on(kValueEveryMonth)) row->time = u"Defrag every " + value(kValueMonthDay) + u" of month";
  if (on(kValueEveryDay)) row->time = u"Defrag Everyday at first boot";
  if (on(kValueEveryBoot)) row->time = u"Defrag Every Boot";
}

// True when the service reads an automatic record's drives: it reads the
// options in a fixed order and stops at the first of these that is empty,
// before it comes to Drives, so a hand-written record that lacks one runs
// but touches no drive.
bool ServiceReadsDrives(const RecordLookup& value) {
  for (const WCHAR* needed : {kValueEveryStartup, kValueRepeat, kValueFillGaps, kValueFreeSpace,
                              kValueOptimizeDir, kValueExcludeFilesSize, kValueExcludeFiles,
                              kValueDeleteFiles})
    if (value(needed).empty()) return false;
  return true;
}

}  // namespace

std::u16string DrivesColumnText(const std::u16string& drives) {
  std::u16string text;
  for (size_t at = 0; at < drives.size(); at += 3) text += std::u16string(u" (") + drives[at] + u":)";
  return text;
}

std::u16string ClockText(const std::u16string& time, bool twelveHour) {
  int hour = 0, minute = 0;
  if (std::sscanf(Utf8FromUtf16(time).c_str(), "%d %d", &hour, &minute) < 2) {
    // A missing number reads as 0, whichever it was.
    if (std::sscanf(Utf8FromUtf16(time).c_str(), "%d", &hour) < 1) hour = 0;
    minute = 0;
  }
  const char* suffix = "";
  if (twelveHour) {
    suffix = hour >= 12 ? " PM" : " AM";
    if (hour > 12) hour -= 12;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%d:%02d%s", hour, minute, suffix);
  return Utf16FromAscii(text);
}

ScheduleRow ScheduleRowOf(const std::u16string& key, const RecordLookup& lookup, bool twelveHour) {
  ScheduleRow row;
  row.name = NameOfScheduleKey(key);
  if (KindOfScheduleKey(key) == ScheduleKind::Automatic) {
    // An incomplete record shows no drive, as its runs touch none.
    if (ServiceReadsDrives(lookup)) row.drives = DrivesColumnText(lookup(kValueDrives));
    AutomaticTexts(lookup, twelveHour, &row);
  } else {
    row.drives = DrivesColumnText(lookup(kValueDrives));
    BootTimeTexts(lookup, &row);
  }
  row.status = lookup(kValueEnabled) == u"1" ? kEnabledStatus : kDisabledStatus;
  return row;
}

ScheduleRow ReadScheduleRow(const std::u16string& key, bool twelveHour) {
  auto lookup = [&key](const WCHAR* value) {
    WCHAR text[1024];
    ReadSetting(key.c_str(), value, text, 1024, u"");
    return std::u16string(text);
  };
  return ScheduleRowOf(key, lookup, twelveHour);
}

bool IsBootTimeRow(const std::u16string& type) { return EqualsNoCase(type.c_str(), kBootTimeType) == 1; }

bool IsEnabledRow(const std::u16string& status) { return status == kEnabledStatus; }
