// The Scheduler list's row texts: type and time by the record's triggers
// (the last test that holds wins), the drives and status columns, the clock
// texts on either clock, and the locale setting that picks the clock.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "clock_setting.h"
#include "schedule_row.h"
#include "settings.h"
#include "test_machine.h"
#include "utf16_text.h"

namespace {

using Record = std::map<std::u16string, std::u16string>;

ScheduleRow RowOf(const std::u16string& key, const Record& record, bool twelveHour = false) {
  return ScheduleRowOf(
      key,
      [&record](const WCHAR* value) {
        auto found = record.find(value);
        return found == record.end() ? std::u16string() : found->second;
      },
      twelveHour);
}

// A weekly record with every option the wizard writes, plus or over `more`.
Record WizardRecord(const Record& more) {
  Record record = {{u"Regular", u"0"},      {u"EveryStartup", u"0"},     {u"Repeat", u"0"},
                   {u"EveryWeek", u"1"},    {u"WeekDay", u"Monday"},     {u"WeekTime", u"12 36"},
                   {u"FillGaps", u"1"},     {u"FreeSpace", u"0"},        {u"OptimizeDir", u"1"},
                   {u"OptimizeSystem", u"0"}, {u"ExcludeFilesSize", u"0"}, {u"ExcludeFiles", u"0"},
                   {u"DeleteFiles", u"0"},  {u"Drives", u"C: D: "},      {u"Enabled", u"1"}};
  for (const auto& [name, text] : more) record[name] = text;
  return record;
}

}  // namespace

TEST(ScheduleRows, TypeAndTimeByTrigger) {
  struct Case {
    const WCHAR* key;
    Record record;
    const WCHAR* type;
    const WCHAR* time;
  };
  const Case cases[] = {
      {u"AutoDefrag\\a", {{u"Regular", u"1"}, {u"EveryStartup", u"1"}, {u"Repeat", u"1"}, {u"ADTime", u"30 Minutes"}},
       u"Online", u"Defrag at every startup + every 30 Minutes"},
      {u"AutoDefrag\\a", {{u"Regular", u"1"}, {u"EveryStartup", u"1"}, {u"Repeat", u"0"}, {u"ADTime", u"02 Hours"}},
       u"Online", u"Defrag at every startup"},
      {u"AutoDefrag\\a", {{u"Regular", u"1"}, {u"EveryStartup", u""}, {u"Repeat", u"1"}, {u"ADTime", u"02 Hours"}},
       u"Online", u"Defrag after every 02 Hours"},
      {u"AutoDefrag\\a", {{u"EveryWeek", u"1"}, {u"WeekDay", u"Friday"}, {u"WeekTime", u"18 30"}},
       u"Online", u"Defrag every Friday at 18:30"},
      {u"AutoDefrag\\a", {{u"EveryMonth", u"1"}, {u"MonthDay", u"07"}, {u"MonthTime", u"09 05"}},
       u"Online", u"Defrag every 07 of month at 9:05"},
      {u"AutoDefrag\\a", {{u"SSD", u"1"}, {u"Regular", u"0"}}, u"Screensaver", u"-"},
      {u"AutoDefrag\\a", {{u"ITD", u"1"}, {u"IdleTime", u"05 Minutes"}},
       u"Idle Time", u"Defrag when the computer has been idle for more than 05 Minutes"},
      // Two triggers: the later test of the table wins.
      {u"AutoDefrag\\a", {{u"Regular", u"1"}, {u"EveryStartup", u"1"}, {u"ITD", u"1"}, {u"IdleTime", u"10 Minutes"}},
       u"Idle Time", u"Defrag when the computer has been idle for more than 10 Minutes"},
      {u"autodefrag\\a", {{u"SSD", u"yes"}}, u"", u""},  // no trigger reads "1"
      {u"AutoBTDefrag\\b", {}, u"Boot Time", u""},
      {u"AutoBTDefrag\\b", {{u"EveryWeek", u"1"}, {u"WeekDay", u"Sunday"}}, u"Boot Time", u"Defrag every Sunday"},
      {u"AutoBTDefrag\\b", {{u"EveryMonth", u"1"}, {u"MonthDay", u"31"}}, u"Boot Time", u"Defrag every 31 of month"},
      {u"AutoBTDefrag\\b", {{u"EveryDay", u"1"}}, u"Boot Time", u"Defrag Everyday at first boot"},
      {u"AutoBTDefrag\\b", {{u"EveryBoot", u"1"}, {u"EveryWeek", u"1"}}, u"Boot Time", u"Defrag Every Boot"},
  };
  for (const Case& c : cases) {
    const ScheduleRow row = RowOf(c.key, c.record);
    EXPECT_EQ(row.type, c.type) << Utf8FromUtf16(c.time);
    EXPECT_EQ(row.time, c.time) << Utf8FromUtf16(c.time);
  }
}

TEST(ScheduleRows, NameDrivesAndStatusColumns) {
  ScheduleRow row = RowOf(u"AutoDefrag\\Nightly", WizardRecord({}));
  EXPECT_EQ(row.name, u"Nightly");
  EXPECT_EQ(row.drives, u" (C:) (D:)");
  EXPECT_EQ(row.status, u"Yes");
  EXPECT_TRUE(IsEnabledRow(row.status));
  EXPECT_FALSE(IsBootTimeRow(row.type));

  // The built-in record's drives without the trailing blank read the same.
  row = RowOf(u"AutoBTDefrag\\Recommended-Schedule-2", {{u"Drives", u"C: D:"}});
  EXPECT_EQ(row.name, u"Recommended-Schedule-2");
  EXPECT_EQ(row.drives, u" (C:) (D:)");
  EXPECT_EQ(row.status, u"No");  // a record without Enabled shows off
  EXPECT_FALSE(IsEnabledRow(row.status));
  EXPECT_TRUE(IsBootTimeRow(u"boot time"));

  EXPECT_EQ(RowOf(u"AutoDefrag\\x", {{u"Enabled", u"01"}}).status, u"No");
  EXPECT_EQ(RowOf(u"AutoDefrag\\x", {}).drives, u"");
  EXPECT_FALSE(IsEnabledRow(u"yes"));
}

// The service stops reading a record's options at the first empty one of
// these, before the drives: such a hand-written record still runs but
// touches no drive, and its row shows none, whatever its trigger.
TEST(ScheduleRows, AnAutomaticRecordLackingAnOptionShowsNoDrive) {
  for (const WCHAR* missing : {u"EveryStartup", u"Repeat", u"FillGaps", u"FreeSpace", u"OptimizeDir",
                               u"ExcludeFilesSize", u"ExcludeFiles", u"DeleteFiles"}) {
    SCOPED_TRACE(Utf8FromUtf16(missing));
    Record record = WizardRecord({});
    record.erase(missing);
    ScheduleRow row = RowOf(u"AutoDefrag\\Hand", record);
    EXPECT_EQ(row.drives, u"");
    EXPECT_EQ(row.type, u"Online");  // the trigger still shows
    record.emplace(missing, std::u16string(1, u'0'));  // present, even off, is enough
    EXPECT_EQ(RowOf(u"AutoDefrag\\Hand", record).drives, u" (C:) (D:)");
  }
  // Without OptimizeSystem the service reads on to the drives.
  Record record = WizardRecord({});
  record.erase(u"OptimizeSystem");
  EXPECT_EQ(RowOf(u"AutoDefrag\\Hand", record).drives, u" (C:) (D:)");
  // A screen-saver record written by hand with its trigger and drives only.
  EXPECT_EQ(RowOf(u"AutoDefrag\\Hand", {{u"SSD", u"1"}, {u"Drives", u"C: "}}).drives, u"");
  // The boot-time program reads its records by rules of its own.
  EXPECT_EQ(RowOf(u"AutoBTDefrag\\Hand", {{u"EveryBoot", u"1"}, {u"Drives", u"C: "}}).drives, u" (C:)");
}

TEST(ScheduleRows, ClockTexts) {
  struct Case {
    const WCHAR* stored;
    const WCHAR* twelve;
    const WCHAR* twentyFour;
  };
  const Case cases[] = {
      {u"00 05", u"0:05 AM", u"0:05"},   {u"11 59", u"11:59 AM", u"11:59"}, {u"12 00", u"12:00 PM", u"12:00"},
      {u"13 07", u"1:07 PM", u"13:07"},  {u"23 59", u"11:59 PM", u"23:59"}, {u"", u"0:00 AM", u"0:00"},
      {u"7", u"7:00 AM", u"7:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClockText(c.stored, true), c.twelve) << Utf8FromUtf16(c.stored);
    EXPECT_EQ(ClockText(c.stored, false), c.twentyFour) << Utf8FromUtf16(c.stored);
  }
  EXPECT_EQ(RowOf(u"AutoDefrag\\w", {{u"EveryWeek", u"1"}, {u"WeekDay", u"Monday"}, {u"WeekTime", u"12 36"}}, true).time,
            u"Defrag every Monday at 12:36 PM");
}

TEST(ScheduleRows, StoredRecordAndTheLocaleClock) {
  quarn_test::TestMachine machine;
  WriteSetting(u"AutoDefrag\\Weekly", u"EveryWeek", u"1");
  WriteSetting(u"AutoDefrag\\Weekly", u"WeekDay", u"Tuesday");
  WriteSetting(u"AutoDefrag\\Weekly", u"WeekTime", u"00 05");
  WriteSetting(u"AutoDefrag\\Weekly", u"Enabled", u"1");

  auto setClock = [](const WCHAR* setting) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Control Panel\\International", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, u"iTime", 0, REG_SZ, reinterpret_cast<const BYTE*>(setting), 4);
    RegCloseKey(key);
  };
  setClock(u"0");
  EXPECT_TRUE(LocaleUsesTwelveHourClock());
  EXPECT_EQ(ReadScheduleRow(u"AutoDefrag\\Weekly", LocaleUsesTwelveHourClock()).time,
            u"Defrag every Tuesday at 0:05 AM");
  setClock(u"1");
  EXPECT_FALSE(LocaleUsesTwelveHourClock());
  const ScheduleRow row = ReadScheduleRow(u"AutoDefrag\\Weekly", LocaleUsesTwelveHourClock());
  EXPECT_EQ(row.time, u"Defrag every Tuesday at 0:05");
  EXPECT_EQ(row.status, u"Yes");
}
