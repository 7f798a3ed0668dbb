// The due rules that need no state: day spacing, intervals, weekly and
// monthly times.

#include <gtest/gtest.h>

#include "due_rules.h"

namespace {

SYSTEMTIME Date(WORD year, WORD month, WORD day, WORD weekday = 0, WORD hour = 0, WORD minute = 0) {
  SYSTEMTIME date{};
  date.wYear = year;
  date.wMonth = month;
  date.wDay = day;
  date.wDayOfWeek = weekday;
  date.wHour = hour;
  date.wMinute = minute;
  return date;
}

struct Spacing {
  const char16_t* doneDay;
  const char16_t* days;
  SYSTEMTIME today;
  bool tooEarly;
};

class DaySpacing : public testing::TestWithParam<Spacing> {};

TEST_P(DaySpacing, CountsCalendarDays) {
  const Spacing& c = GetParam();
  EXPECT_EQ(IsTooEarly(c.doneDay, c.days, c.today), c.tooEarly) << std::string(c.doneDay, c.doneDay + 8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DaySpacing,
    testing::Values(
        // Day 364 of 2023, three days apart: day 1 of 2024 is 2 days on, day 2 is 3.
        Spacing{u"2023-364", u"03", Date(2024, 1, 2), true}, Spacing{u"2023-364", u"03", Date(2024, 1, 3), false},
        // The same year: due on day D + N.
        Spacing{u"2024-010", u"05", Date(2024, 1, 15), true}, Spacing{u"2024-010", u"05", Date(2024, 1, 16), false},
        // A leap day counts: day 58 of 2024 is 28 February, day 60 is 1 March.
        Spacing{u"2024-058", u"02", Date(2024, 3, 1), false},
        // Years between count: a run more than a year ago is due.
        Spacing{u"2022-364", u"30", Date(2024, 1, 1), false},
        // A last run in a later year is never too early; a date that does
        // not parse counts as long ago.
        Spacing{u"2030-000", u"30", Date(2024, 6, 1), false}, Spacing{u"garbage", u"30", Date(2024, 6, 1), false}));

TEST(IntervalMinutes, TwoDigitsBelowThirtyAreHours) {
  struct Case {
    const char16_t* adTime;
    ULONGLONG minutes;
  };
  for (const Case& c : {Case{u"30 Minutes", 30}, Case{u"02 Hours", 120}, Case{u"24 Hours", 1440},
                        Case{u"00 Hours", 0}, Case{u"-5", 0}, Case{u"", 0}, Case{u"x1", 0}, Case{u" 3", 180}}) {
    ScheduleEntry entry;
    entry.values[u"ADTime"] = c.adTime;
    EXPECT_EQ(IntervalMinutes(entry), c.minutes) << std::string(c.adTime, c.adTime + 2);
  }
}

TEST(WeekOrMonth, WeeklyTakesPrecedenceAndTheMinuteMustMatch) {
  ScheduleEntry weekly;
  weekly.values = {{u"EveryWeek", u"1"}, {u"WeekDayN", u"1"}, {u"WeekTime", u"12 36"},
                   {u"EveryMonth", u"1"}, {u"MonthDay", u"14"}, {u"MonthTime", u"12 36"}};
  EXPECT_EQ(IsWeekOrMonthDue(weekly, Date(2026, 12, 14, 1, 12, 36)), 1);
  EXPECT_EQ(IsWeekOrMonthDue(weekly, Date(2026, 12, 14, 1, 12, 37)), 0);
  // On the month day but another weekday: the monthly values are not looked at.
  EXPECT_EQ(IsWeekOrMonthDue(weekly, Date(2026, 12, 14, 2, 12, 36)), 0);

  ScheduleEntry monthly = weekly;
  monthly.values[u"EveryWeek"] = u"0";
  EXPECT_EQ(IsWeekOrMonthDue(monthly, Date(2026, 12, 14, 2, 12, 36)), 1);
  EXPECT_EQ(IsWeekOrMonthDue(monthly, Date(2026, 12, 15, 2, 12, 36)), 0);
  monthly.values.erase(u"MonthTime");
  EXPECT_EQ(IsWeekOrMonthDue(monthly, Date(2026, 12, 14, 2, 12, 36)), 0);
  monthly.values.erase(u"EveryWeek");
  EXPECT_EQ(IsWeekOrMonthDue(monthly, Date(2026, 12, 14, 2, 12, 36)), 0);
}

}  // namespace
