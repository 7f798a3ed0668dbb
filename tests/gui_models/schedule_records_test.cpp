// The schedule records the wizard and the Recommended button write: every
// value's name, order and bytes, the template of each kind, the name rules,
// and what a change under the same name keeps.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "auto_schedule.h"
#include "boot_schedule.h"
#include "recommended_schedules.h"
#include "registry_names.h"
#include "schedule_names.h"
#include "schedule_save.h"
#include "settings.h"
#include "test_machine.h"
#include "utf16_text.h"

namespace {

using Values = std::vector<std::pair<std::u16string, std::u16string>>;

// Every value of settings key + subkey in enumeration (= write) order, each
// checked to be REG_SZ with exactly one terminator.
Values RecordValues(const std::u16string& subkey) {
  // Returns an empty list when the key cannot be opened, so "no values" also covers a key that was
  // never created.
  Values values;
  HKEY key = nullptr;
  const std::u16string path = std::u16string(kSettingsKey) + subkey;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
  // Enumeration by index ends at the first failing call, which is normally the one past the last
  // value.
  for (DWORD index = 0;; ++index) {
    WCHAR name[256];
    BYTE data[4096];
    DWORD nameChars = 256, type = 0, bytes = sizeof data;
    if (RegEnumValueW(key, index, name, &nameChars, nullptr, &type, data, &bytes) != ERROR_SUCCESS) break;
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << Utf8FromUtf16(name);
    // A single REG_SZ text has an even byte count that ends in a two-byte zero terminator.
    EXPECT_TRUE(bytes >= 2 && bytes % 2 == 0 && data[bytes - 1] == 0 && data[bytes - 2] == 0)
        << Utf8FromUtf16(name) << " is not one terminated text";
    std::u16string text;
    // i + 2 < bytes stops before the terminator. For example, "07" is stored as 6 bytes and gives
    // the units at i = 0 and i = 2.
    for (DWORD i = 0; i + 2 < bytes; i += 2)
      text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    // A NUL inside the decoded text would mean the value holds more than one terminated string.
    EXPECT_EQ(text.find(u'\0'), std::u16string::npos) << Utf8FromUtf16(name) << " holds a NUL";
    values.emplace_back(std::u16string(name, nameChars), text);
  }
  RegCloseKey(key);
  return values;
}

// Only an answer of 1 counts as the key being there.
bool KeyExists(const std::u16string& subkey) { return SettingsKeyExists(subkey.c_str()) == 1; }

// The "<missing>" default lets a test tell an absent value apart from an empty one.
std::u16string Setting(const std::u16string& subkey, const WCHAR* value) {
  WCHAR text[1024];
  ReadSetting(subkey.c_str(), value, text, 1024, u"<missing>");
  return text;
}

// Every field is set away from its default so that each written value is checked. The 10-digit
// excludeSizeLow is expected back as its first 9 digits, and weekTime {7, 5} as "07 05".
AutoSchedule Nightly() {
  AutoSchedule s;
  s.weekDayN = 3;
  s.weekDay = u"Wednesday";
  s.monthDay = u"07";
  s.adTime = u"02 Hours";
  s.weekTime = {7, 5};
  s.monthTime = {23, 59};
  s.passes.fillGaps = true;
  s.passes.freeSpace = true;
  s.excludeFilesSize = true;
  s.excludeSizeLow = u"1234567890";  // the edit holds at most 9 digits
  s.passes.optimizeSystem = true;
  s.repeat = true;
  s.trigger = AutoTrigger::EveryWeek;
  s.ssrDays = u"04";
  s.itr = true;
  s.itrDays = u"30";
  s.idleTime = u"15 Minutes";
  s.factor = u"07";
  s.drives = ScheduleDrivesText({u"C:", u"D:"});
  return s;
}

// There are 31 entries in write order: the unnamed empty value first, then 30 named values. With
// the trigger EveryWeek, only EveryWeek is 1 among EveryStartup, Regular, EveryWeek, EveryMonth,
// SSD and ITD. Drives ends in a space.
const Values kNightlyValues = {
    {u"", u""},
    {u"WeekDayN", u"3"},          {u"WeekDay", u"Wednesday"},  {u"MonthDay", u"07"},
    {u"ADTime", u"02 Hours"},     {u"WeekTime", u"07 05"},     {u"MonthTime", u"23 59"},
    {u"FillGaps", u"1"},          {u"OptimizeDir", u"0"},      {u"FreeSpace", u"1"},
    {u"ExcludeFiles", u"0"},      {u"ExcludeFilesSize", u"1"}, {u"ExcludeSizeLow", u"123456789"},
    {u"ExcludeSizeHigh", u""},    {u"DeleteFiles", u"0"},      {u"OptimizeSystem", u"1"},
    {u"EveryStartup", u"0"},      {u"Repeat", u"1"},           {u"Regular", u"0"},
    {u"EveryWeek", u"1"},         {u"EveryMonth", u"0"},       {u"SSD", u"0"},
    {u"SSR", u"0"},               {u"SSRDays", u"04"},         {u"ITD", u"0"},
    {u"ITR", u"1"},               {u"ITRDays", u"30"},         {u"IdleTime", u"15 Minutes"},
    {u"Factor", u"07"},           {u"Drives", u"C: D: "},      {u"Enabled", u"1"},
};

ScheduleDraft AutoDraft(const std::u16string& name, const AutoSchedule& schedule = Nightly()) {
  ScheduleDraft draft;
  draft.kind = ScheduleKind::Automatic;
  draft.name = name;
  draft.automatic = schedule;
  return draft;
}

ScheduleDraft BootDraft(const std::u16string& name) {
  ScheduleDraft draft;
  draft.kind = ScheduleKind::BootTime;
  draft.name = name;
  draft.boot.weekDayN = 0;
  draft.boot.weekDay = u"Sunday";
  draft.boot.monthDay = u"31";
  draft.boot.passes.optimizeDir = true;
  draft.boot.excludeFiles = true;
  draft.boot.excludeSizeHigh = u"500";
  draft.boot.deleteFiles = true;
  draft.boot.trigger = BootTrigger::EveryMonth;
  draft.boot.drives = ScheduleDrivesText({u"C:"});
  return draft;
}

class ScheduleRecords : public ::testing::Test {
 protected:
  quarn_test::TestMachine machine_;
};

}  // namespace

TEST_F(ScheduleRecords, AutomaticRecordAndTemplateHoldTheThirtyValuesInOrder) {
  WriteSetting(u"AutoDefrag", u"NoBatteryRun", u"1");
  ASSERT_EQ(SaveSchedule(AutoDraft(u"Nightly"), nullptr), ScheduleSaveResult::Saved);
  EXPECT_EQ(RecordValues(u"AutoDefrag\\Nightly"), kNightlyValues);

  // The template: the setting written before it stays first, then the same 30.
  Values expected = kNightlyValues;
  // The template key holds no unnamed value. Its first entry is the value written before the save,
  // followed by the same 30 values.
  expected.front() = {u"NoBatteryRun", u"1"};
  EXPECT_EQ(RecordValues(u"AutoDefrag"), expected);
}

TEST_F(ScheduleRecords, BootTimeRecordHoldsTheEighteenValuesInOrder) {
  ASSERT_EQ(SaveSchedule(BootDraft(u"Monthly"), nullptr), ScheduleSaveResult::Saved);
  // There are 19 entries: the unnamed value and 18 named ones. With the EveryMonth trigger,
  // EveryMonth is the only trigger value set to 1.
  const Values expected = {
      {u"", u""},
      {u"WeekDayN", u"0"},         {u"WeekDay", u"Sunday"},    {u"MonthDay", u"31"},
      {u"FillGaps", u"0"},         {u"OptimizeDir", u"1"},     {u"FreeSpace", u"0"},
      {u"OptimizeSystem", u"0"},   {u"ExcludeFiles", u"1"},    {u"ExcludeFilesSize", u"0"},
      {u"ExcludeSizeLow", u""},    {u"ExcludeSizeHigh", u"500"}, {u"DeleteFiles", u"1"},
      {u"EveryBoot", u"0"},        {u"EveryWeek", u"0"},       {u"EveryDay", u"0"},
      {u"EveryMonth", u"1"},       {u"Drives", u"C: "},        {u"Enabled", u"1"},
  };
  EXPECT_EQ(RecordValues(u"AutoBTDefrag\\Monthly"), expected);
  // The template is the record without its leading unnamed value.
  Values templateValues(expected.begin() + 1, expected.end());
  EXPECT_EQ(RecordValues(u"AutoBTDefrag"), templateValues);
  // A boot-time save creates nothing under the automatic parent.
  EXPECT_FALSE(KeyExists(u"AutoDefrag\\Monthly"));
}

TEST_F(ScheduleRecords, NameRules) {
  ASSERT_EQ(SaveSchedule(BootDraft(u"Sundays"), nullptr), ScheduleSaveResult::Saved);
  ASSERT_EQ(SaveSchedule(AutoDraft(u"Nightly"), nullptr), ScheduleSaveResult::Saved);
  const std::u16string longest(255, u'n');
  struct Case {
    std::u16string name;
    const WCHAR* changing;
    ScheduleSaveResult result;
  };
  // The cases run in order against state that earlier saves change. A name is taken when it
  // matches either parent in any letter case, when it is empty, or when it contains
  // "recommended-schedule" and is not a built-in changed under its own name. 255 characters are
  // accepted, 256 are refused, and so is a backslash.
  const Case cases[] = {
      {u"Sundays", nullptr, ScheduleSaveResult::NameTaken},  // a boot-time name is taken for both kinds
      {u"nightly", nullptr, ScheduleSaveResult::NameTaken},
      {u"", nullptr, ScheduleSaveResult::NameTaken},
      {u"my recommended-schedule", nullptr, ScheduleSaveResult::NameTaken},
      {u"Recommended-Schedule-x", u"Nightly", ScheduleSaveResult::NameTaken},
      // Changing a built-in schedule under its own name is no new use of it.
      {u"RECOMMENDED-SCHEDULE-1", u"Recommended-Schedule-1", ScheduleSaveResult::Saved},
      {u"Sundays", u"Nightly", ScheduleSaveResult::NameTaken},
      {u"NIGHTLY", u"Nightly", ScheduleSaveResult::Saved},  // the changed schedule keeps its own name
      {longest + u"n", nullptr, ScheduleSaveResult::NameRefused},
      {u"Nightly\\Sub", u"Nightly", ScheduleSaveResult::NameRefused},
      {u"Fresh\\Sub", nullptr, ScheduleSaveResult::NameRefused},
      {longest, nullptr, ScheduleSaveResult::Saved},
      {u"Default-Name-3", nullptr, ScheduleSaveResult::Saved},
  };
  for (const Case& c : cases) {
    // A pointer is passed only for cases that change an existing schedule, and the local string
    // outlives the call.
    const std::u16string changing = c.changing == nullptr ? u"" : c.changing;
    EXPECT_EQ(SaveSchedule(AutoDraft(c.name), c.changing == nullptr ? nullptr : &changing), c.result)
        << Utf8FromUtf16(c.name);
  }
  // Refused names left no key behind, nested or not.
  EXPECT_FALSE(KeyExists(u"AutoDefrag\\Fresh"));
  EXPECT_FALSE(KeyExists(u"AutoDefrag\\Nightly\\Sub"));
  EXPECT_FALSE(KeyExists(u"AutoDefrag\\" + longest + u"n"));
  EXPECT_TRUE(KeyExists(u"AutoDefrag\\" + longest));
  EXPECT_FALSE(KeyExists(u"AutoDefrag\\Sundays"));
}

TEST_F(ScheduleRecords, ChangeUnderTheSameNameKeepsTheRunDatesAndSwitchesOn) {
  ASSERT_EQ(SaveSchedule(AutoDraft(u"Nightly"), nullptr), ScheduleSaveResult::Saved);
  ASSERT_EQ(SaveSchedule(BootDraft(u"Monthly"), nullptr), ScheduleSaveResult::Saved);
  // These values stand for a disabled schedule that has already run. The re-save must switch it
  // back on and keep its run records.
  WriteSetting(u"AutoDefrag\\Nightly", u"Enabled", u"0");
  WriteSetting(u"AutoDefrag\\Nightly", u"DoneDaySS", u"2026-040");
  WriteSetting(u"AutoDefrag\\Nightly", u"DoneDayIT", u"2026-041");
  WriteSetting(u"AutoBTDefrag\\Monthly", u"DoneDate", u"2026/03/01");

  AutoSchedule changed = Nightly();
  changed.trigger = AutoTrigger::IdleTime;
  const std::u16string nightly = u"Nightly", monthly = u"Monthly";
  ASSERT_EQ(SaveSchedule(AutoDraft(u"Nightly", changed), &nightly), ScheduleSaveResult::Saved);
  ASSERT_EQ(SaveSchedule(BootDraft(u"Monthly"), &monthly), ScheduleSaveResult::Saved);

  EXPECT_EQ(Setting(u"AutoDefrag\\Nightly", u"Enabled"), u"1");
  // ITD 1 with EveryWeek 0 shows that the new trigger replaced the old one rather than being added
  // beside it.
  EXPECT_EQ(Setting(u"AutoDefrag\\Nightly", u"ITD"), u"1");
  EXPECT_EQ(Setting(u"AutoDefrag\\Nightly", u"EveryWeek"), u"0");
  EXPECT_EQ(Setting(u"AutoDefrag\\Nightly", u"DoneDaySS"), u"2026-040");
  EXPECT_EQ(Setting(u"AutoDefrag\\Nightly", u"DoneDayIT"), u"2026-041");
  EXPECT_EQ(Setting(u"AutoBTDefrag\\Monthly", u"DoneDate"), u"2026/03/01");
  // 33 is the 31 written entries plus the two kept DoneDay values. Enabled is overwritten, not
  // added.
  EXPECT_EQ(RecordValues(u"AutoDefrag\\Nightly").size(), 33u);
}

TEST_F(ScheduleRecords, ProposedNameIsTheLowestFreeUnderBothParents) {
  // Default-Name-1 is taken under the automatic parent and Default-Name-2 under the boot-time
  // parent, so the next proposal is 3.
  EXPECT_EQ(ProposedScheduleName(), u"Default-Name-1");
  ASSERT_EQ(SaveSchedule(AutoDraft(u"Default-Name-1"), nullptr), ScheduleSaveResult::Saved);
  ASSERT_EQ(SaveSchedule(BootDraft(u"Default-Name-2"), nullptr), ScheduleSaveResult::Saved);
  EXPECT_EQ(ProposedScheduleName(), u"Default-Name-3");
  // Writing the unnamed value creates each key. With 1 through 20 all used, the proposal is empty,
  // so the search does not go past 20.
  for (int n = 3; n <= 20; ++n) WriteSetting((u"AutoBTDefrag\\Default-Name-" + Utf16FromAscii(std::to_string(n))).c_str(), u"", u"");
  EXPECT_EQ(ProposedScheduleName(), u"");
}

TEST_F(ScheduleRecords, RecommendedSchedules) {
  // WindowsDirectory is set on C:, and the automatic record below expects Drives "C:". The
  // boot-time record is pre-filled with a run date and an EveryBoot value.
  WriteSetting(u"", u"WindowsDirectory", u"C:\\Windows\\");
  WriteSetting(u"AutoBTDefrag\\Recommended-Schedule-2", u"DoneDate", u"2026/03/01");
  WriteSetting(u"AutoBTDefrag\\Recommended-Schedule-2", u"EveryBoot", u"1");
  WriteRecommendedAutoSchedule();
  WriteRecommendedBootSchedule({u"C:", u"D:"});

  // This record is written in its own order, not the wizard's, and its Drives has no trailing
  // space.
  const Values automatic = {
      {u"", u""},                  {u"Enabled", u"1"},       {u"Regular", u"0"},
      {u"SSD", u"0"},              {u"ITD", u"1"},           {u"EveryWeek", u"0"},
      {u"EveryMonth", u"0"},       {u"EveryStartup", u"1"},  {u"Repeat", u"1"},
      {u"ADTime", u"30 Minutes"},  {u"ITR", u"1"},           {u"ITRDays", u"01"},
      {u"IdleTime", u"05 Minutes"}, {u"Factor", u"05"},      {u"SSR", u"0"},
      {u"SSRDays", u"01"},         {u"WeekDayN", u"1"},      {u"WeekDay", u"Monday"},
      {u"WeekTime", u"12 36"},     {u"MonthDay", u"01"},     {u"MonthTime", u"12 36"},
      {u"FillGaps", u"1"},         {u"OptimizeDir", u"1"},   {u"FreeSpace", u"1"},
      {u"OptimizeSystem", u"1"},   {u"ExcludeFiles", u"1"},  {u"DeleteFiles", u"0"},
      {u"ExcludeFilesSize", u"0"}, {u"ExcludeSizeLow", u""}, {u"ExcludeSizeHigh", u""},
      {u"Drives", u"C:"},
  };
  EXPECT_EQ(RecordValues(u"AutoDefrag\\Recommended-Schedule-1"), automatic);

  // An existing record is overwritten value by value: its own values stay.
  Values boot = RecordValues(u"AutoBTDefrag\\Recommended-Schedule-2");
  const Values expectedBoot = {
      {u"DoneDate", u"2026/03/01"}, {u"EveryBoot", u"0"},      {u"", u""},
      {u"Enabled", u"1"},           {u"EveryDay", u"0"},       {u"EveryWeek", u"1"},
      {u"EveryMonth", u"0"},        {u"WeekDayN", u"0"},       {u"WeekDay", u"Sunday"},
      {u"MonthDay", u"01"},         {u"FillGaps", u"1"},       {u"OptimizeDir", u"1"},
      {u"FreeSpace", u"1"},         {u"OptimizeSystem", u"1"}, {u"ExcludeFiles", u"1"},
      {u"DeleteFiles", u"0"},       {u"ExcludeFilesSize", u"0"}, {u"ExcludeSizeLow", u""},
      {u"ExcludeSizeHigh", u""},    {u"Drives", u"C: D:"},
  };
  EXPECT_EQ(boot, expectedBoot);
  // Nothing of the wizard's templates was touched.
  EXPECT_TRUE(RecordValues(u"AutoDefrag").empty());
  EXPECT_TRUE(RecordValues(u"AutoBTDefrag").empty());
}
