// Boot-time schedules: which are due on a given day (and get that day as
// their run date) and what a schedule sets in the job.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "boot_program.h"
#include "test_machine.h"

namespace {

// The trailing backslash lets a schedule's name be appended directly to form its key.
constexpr const char16_t kSchedules[] = u"Software\\Quarn Software\\Quarn Defrag\\AutoBTDefrag\\";

class Schedules : public ::testing::Test {
 protected:
  // Each value is written as REG_SZ with its terminator counted in the byte size. The status of
  // each value write is not checked.
  void Write(const std::u16string& name, const std::map<std::u16string, std::u16string>& values) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kSchedules + name).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const auto& [value, text] : values)
      RegSetValueExW(key, value.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * 2));
    RegCloseKey(key);
  }
  // A missing key or value comes back as a marker string, so a test can compare it like any text.
  std::u16string Read(const std::u16string& name, const char16_t* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (kSchedules + name).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
      return u"<no key>";
    char16_t text[64] = {};
    // Two bytes are held back, so even a full read leaves a zero character at the end of the
    // buffer.
    DWORD size = sizeof text - 2;
    const LSTATUS status = RegQueryValueExW(key, value, nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return u"<missing>";
    // The result holds exactly the characters stored, so a value saved with a terminator would
    // carry a trailing zero and fail the comparison.
    return std::u16string(text, size / 2);
  }

  quarn_test::TestMachine machine_;
};

// Sunday the 1st of March 2026 and a day after.
constexpr const char16_t kSunday[] = u"2026/03/01";

// Each case gives today as text, the weekday with Sunday as 0, the day of the month, and whether
// the schedule should run.
TEST_F(Schedules, DueRules) {
  struct Case {
    const char16_t* name;
    std::map<std::u16string, std::u16string> values;
    const char16_t* today;
    INT32 weekday, day;
    INT32 due;
  };
  // In this table, an every-boot schedule is due even when already dated today, Enabled only turns
  // a schedule off with "0", "05" matches day 5, the weekly rule alone makes the
  // monthly-and-weekly case due on the 6th, and "x0" matches no weekday.
  const Case cases[] = {
      {u"boot", {{u"EveryBoot", u"1"}, {u"DoneDate", kSunday}}, kSunday, 0, 1, 1},
      {u"daily", {{u"EveryDay", u"1"}}, kSunday, 0, 1, 1},
      {u"daily done", {{u"EveryDay", u"1"}, {u"DoneDate", kSunday}}, kSunday, 0, 1, 0},
      {u"disabled", {{u"Enabled", u"0"}, {u"EveryBoot", u"1"}}, kSunday, 0, 1, 0},
      {u"not quite on", {{u"Enabled", u"yes"}, {u"EveryDay", u"1"}}, kSunday, 0, 1, 1},
      {u"monthly", {{u"EveryMonth", u"1"}, {u"MonthDay", u"05"}}, u"2026/03/05", 4, 5, 1},
      {u"monthly other day", {{u"EveryMonth", u"1"}, {u"MonthDay", u"05"}}, u"2026/03/06", 5, 6, 0},
      {u"monthly and weekly",
       {{u"EveryMonth", u"1"}, {u"MonthDay", u"05"}, {u"EveryWeek", u"1"}, {u"WeekDayN", u"5"}},
       u"2026/03/06", 5, 6, 1},
      {u"monthly done", {{u"EveryMonth", u"1"}, {u"MonthDay", u"5"}, {u"DoneDate", u"2026/03/05"}},
       u"2026/03/05", 4, 5, 0},
      {u"weekly", {{u"EveryWeek", u"1"}, {u"WeekDayN", u"0"}}, kSunday, 0, 1, 1},
      {u"weekly monday", {{u"EveryWeek", u"1"}, {u"WeekDayN", u"0"}}, u"2026/03/02", 1, 2, 0},
      {u"weekly done", {{u"EveryWeek", u"1"}, {u"WeekDayN", u"0"}, {u"DoneDate", kSunday}},
       kSunday, 0, 1, 0},
      {u"weekly no number", {{u"EveryWeek", u"1"}, {u"WeekDayN", u"x0"}}, kSunday, 0, 1, 0},
      {u"nothing on", {{u"EveryDay", u"0"}}, kSunday, 0, 1, 0},
  };
  // The DoneDate before the check is read first (it may be "<missing>"), so a schedule that is not
  // due can be shown to be untouched.
  for (const Case& c : cases) {
    Write(c.name, c.values);
    const std::u16string before = Read(c.name, u"DoneDate");
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    EXPECT_EQ(boottime::IsScheduleDueOn(c.name, c.today, c.weekday, c.day), c.due);
    // A due schedule is dated (ten characters, no terminator); others are left alone.
    EXPECT_EQ(Read(c.name, u"DoneDate"), c.due ? std::u16string(c.today) : before);
  }
  // The daily schedule just run is not due again the same day.
  EXPECT_EQ(boottime::IsScheduleDueOn(u"daily", kSunday, 0, 1), 0);
}

TEST_F(Schedules, TodayComesFromTheMachineClock) {
  // The machine file maps Q: and sets the local clock to a Sunday, which matches WeekDayN 0.
  machine_.WriteIni("[drives]\nQ: = install/\n[clock]\nlocal = 2026-03-01 08:00:00\n");
  Write(u"weekly", {{u"EveryWeek", u"1"}, {u"WeekDayN", u"0"}});
  EXPECT_EQ(boottime::IsScheduleDue(u"weekly"), 1);
  EXPECT_EQ(Read(u"weekly", u"DoneDate"), u"2026/03/01");
  // The first check wrote today's date, so a second check on the same day finds the schedule done.
  EXPECT_EQ(boottime::IsScheduleDue(u"weekly"), 0);
}

TEST_F(Schedules, SettingsAndDrives) {
  // Low is 2, read as 2 MB, and the empty High leaves no upper bound. The drive text is split at
  // each single blank.
  Write(u"full", {{u"FillGaps", u"1"},
                  {u"OptimizeSystem", u"1"},
                  {u"OptimizeDir", u"0"},
                  {u"FreeSpace", u"0"},
                  {u"ExcludeFilesSize", u"1"},
                  {u"ExcludeSizeLow", u"2"},
                  {u"ExcludeSizeHigh", u""},
                  {u"Drives", u"C: D:  E: "}});
  DefragJob job{};
  InitJob(&job, 1);
  PatternList* targets = NewPatternList();
  EXPECT_EQ(boottime::ReadScheduleSettings(u"full", targets, &job), 1);
  EXPECT_EQ(job.fillGaps, 1);
  EXPECT_EQ(job.optimizeSystem, 1);
  EXPECT_EQ(job.optimizeDir, 0);
  EXPECT_EQ(job.freeSpace, 0);
  EXPECT_EQ(job.excludeSizeLow, 2u * 1048576);
  EXPECT_EQ(job.excludeSizeHigh, kNoUpperSizeBound);
  std::vector<std::u16string> drives;
  for (PatternList* node = targets->next; node != nullptr; node = node->next)
    drives.emplace_back(node->text);
  // Two blanks in a row give an empty target; a blank at the end ends the list.
  EXPECT_EQ(drives, (std::vector<std::u16string>{u"C:", u"D:", u"", u"E:"}));
  FreePathList(targets);

  Write(u"empty", {{u"Drives", u""}});
  targets = NewPatternList();
  // An empty Drives value adds no target and makes the read answer 0; the same job is used again.
  EXPECT_EQ(boottime::ReadScheduleSettings(u"empty", targets, &job), 0);
  EXPECT_EQ(targets->next, nullptr);
  FreePathList(targets);
  ReleaseJobData(&job, 1);
}

// 4294967296 stops at 4294967295, and -1 wraps to the same number, so both bounds become
// 4294967295 times 1048576 bytes.
TEST_F(Schedules, SizesAreReadAsWcstoulReadsThemIntoThirtyTwoBits) {
  // A number past 32 bits stops at the largest one instead of wrapping, and
  // a negative one wraps as wcstoul negates it.
  Write(u"sizes", {{u"ExcludeFilesSize", u"1"},
                   {u"ExcludeSizeLow", u"4294967296"},
                   {u"ExcludeSizeHigh", u"-1"},
                   {u"Drives", u"C:"}});
  DefragJob job{};
  InitJob(&job, 1);
  PatternList* targets = NewPatternList();
  EXPECT_EQ(boottime::ReadScheduleSettings(u"sizes", targets, &job), 1);
  EXPECT_EQ(job.excludeSizeLow, 4294967295ULL * 1048576);
  EXPECT_EQ(job.excludeSizeHigh, 4294967295ULL * 1048576);
  FreePathList(targets);
  ReleaseJobData(&job, 1);
}

}  // namespace
