// The clock: fixed by machine.ini or real, and the FILETIME conversions.

#include <gtest/gtest.h>

#include <windows.h>

#include <time.h>

#include <cstring>

#include <thread>

#include "test_machine.h"

namespace {

// Joins the two 32-bit halves into one count of 100-ns units. FromUnits splits them back, low half
// first as FILETIME orders its fields.
ULONGLONG Units(const FILETIME& t) { return (ULONGLONG{t.dwHighDateTime} << 32) | t.dwLowDateTime; }

FILETIME FromUnits(ULONGLONG units) {
  return {static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
}

// In the table, {1970, 1, 4, 1, ...} reads as 1 January 1970, a Thursday (weekday 4).
struct KnownTime {
  ULONGLONG units;
  SYSTEMTIME fields;  // year, month, weekday, day, hour, minute, second, ms
};

class FileTimeConversions : public testing::TestWithParam<KnownTime> {};

// memcmp checks every field, weekday included. The way back keeps only whole milliseconds. For
// example, 133801632123456789 % 10000 = 6789, so the result must be 133801632123450000, which is
// 12.345 s past the minute.
TEST_P(FileTimeConversions, GoBothWays) {
  const KnownTime& known = GetParam();
  FILETIME time = FromUnits(known.units);
  SYSTEMTIME fields;
  ASSERT_TRUE(FileTimeToSystemTime(&time, &fields));
  EXPECT_EQ(std::memcmp(&fields, &known.fields, sizeof fields), 0)
      << fields.wYear << "-" << fields.wMonth << "-" << fields.wDay << " dow " << fields.wDayOfWeek
      << " " << fields.wHour << ":" << fields.wMinute << ":" << fields.wSecond << "."
      << fields.wMilliseconds;
  FILETIME back;
  ASSERT_TRUE(SystemTimeToFileTime(&known.fields, &back));
  EXPECT_EQ(Units(back), known.units - known.units % 10000);  // ms precision
}

// Row 0 is 1601-01-01, a Monday; 116444736000000000 is 1970-01-01; 2000-02-29 checks a leap day.
INSTANTIATE_TEST_SUITE_P(
    Table, FileTimeConversions,
    testing::Values(KnownTime{0, {1601, 1, 1, 1, 0, 0, 0, 0}},
                    KnownTime{116444736000000000ull, {1970, 1, 4, 1, 0, 0, 0, 0}},
                    KnownTime{125911584000000000ull, {2000, 1, 6, 1, 0, 0, 0, 0}},
                    KnownTime{125962560000000000ull, {2000, 2, 2, 29, 0, 0, 0, 0}},
                    KnownTime{133801632123456789ull, {2025, 1, 3, 1, 0, 0, 12, 345}},
                    KnownTime{134116991999990000ull, {2025, 12, 3, 31, 23, 59, 59, 999}}));

// The largest value with the top bit clear, 0x7FFFFFFFFFFFFFFF, still converts to 30828-09-14
// 02:48:05.477; setting the top bit makes it fail. The bad SYSTEMTIMEs are a year before 1601, 29
// February of the non-leap year 2023, month 13, hour 24, and 1000 ms.
TEST(FileTimeConversions, RefuseOutOfRangeValues) {
  FILETIME last = {0xFFFFFFFFu, 0x7FFFFFFFu};
  SYSTEMTIME fields;
  ASSERT_TRUE(FileTimeToSystemTime(&last, &fields));
  SYSTEMTIME expected = {30828, 9, 4, 14, 2, 48, 5, 477};
  EXPECT_EQ(std::memcmp(&fields, &expected, sizeof fields), 0);
  FILETIME high = {0, 0x80000000u};
  EXPECT_FALSE(FileTimeToSystemTime(&high, &fields));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  FILETIME out;
  for (SYSTEMTIME bad : {SYSTEMTIME{1600, 12, 0, 31, 0, 0, 0, 0}, SYSTEMTIME{2023, 2, 0, 29, 0, 0, 0, 0},
                         SYSTEMTIME{2024, 13, 0, 1, 0, 0, 0, 0}, SYSTEMTIME{2024, 1, 0, 1, 24, 0, 0, 0},
                         SYSTEMTIME{2024, 1, 0, 1, 0, 0, 0, 1000}}) {
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &out)) << bad.wYear << "-" << bad.wMonth;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

// Fixes local 02:30:00 and system 01:30:00.250. Readings taken 20 ms apart are equal. The local
// offset is the difference of the two fixed times: 3600 × 10^7 − 2,500,000 = 35,997,500,000 units,
// which includes the 250 ms.
TEST(Clock, FixedClockStandsStill) {
  quarn_test::TestMachine machine(
      "[clock]\nlocal = 2026-03-01 02:30:00\nsystem = 2026-03-01 01:30:00.250\n");
  SYSTEMTIME local, utc;
  GetLocalTime(&local);
  FILETIME system_now;
  GetSystemTimeAsFileTime(&system_now);
  ASSERT_TRUE(FileTimeToSystemTime(&system_now, &utc));
  EXPECT_EQ(local.wYear, 2026);
  EXPECT_EQ(local.wMonth, 3);
  EXPECT_EQ(local.wDay, 1);
  EXPECT_EQ(local.wDayOfWeek, 0);  // a Sunday
  EXPECT_EQ(local.wHour, 2);
  EXPECT_EQ(local.wMinute, 30);
  EXPECT_EQ(local.wMilliseconds, 0);
  EXPECT_EQ(utc.wHour, 1);
  EXPECT_EQ(utc.wMilliseconds, 250);

  FILETIME now, again, as_local;
  GetSystemTimeAsFileTime(&now);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  GetSystemTimeAsFileTime(&again);
  EXPECT_EQ(Units(now), Units(again));
  ASSERT_TRUE(FileTimeToLocalFileTime(&now, &as_local));
  EXPECT_EQ(Units(as_local) - Units(now), 3600ull * 10000000 - 2500000);

  // The rewritten machine.ini takes effect on the next call; with no `local` line, local time
  // equals system time.
  machine.WriteIni("[clock]\nsystem = 2030-06-15 12:00:00\n");
  GetLocalTime(&local);
  EXPECT_EQ(local.wYear, 2030);
  EXPECT_EQ(local.wHour, 12);  // local equals system when left out
}

// `run = yes` starts the clock at the fixed time and lets it advance: 30 ms of sleep must add at
// least 200000 units.
TEST(Clock, RunningFixedClockAdvances) {
  quarn_test::TestMachine machine("[clock]\nlocal = 2026-01-01 00:00:00\nrun = yes\n");
  FILETIME first, second;
  GetSystemTimeAsFileTime(&first);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  GetSystemTimeAsFileTime(&second);
  EXPECT_GE(Units(second) - Units(first), 200000u);  // at least 20 ms
  SYSTEMTIME local;
  GetLocalTime(&local);
  EXPECT_EQ(local.wYear, 2026);
  EXPECT_EQ(local.wHour, 0);  // a fresh machine.ini: seconds at most
}

// QUARN_MACHINE names a folder that does not exist, so the real clock is used. Seconds since 1970
// × 10^7, plus the 1970 offset, must lie within 2 s (20000000 units). The difference is taken in
// whichever order keeps it non-negative.
TEST(Clock, RealClockWithoutAMachine) {
  quarn_test::TempDir nowhere;
  setenv("QUARN_MACHINE", (nowhere.path() / "none").c_str(), 1);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULONGLONG expected = static_cast<ULONGLONG>(time(nullptr)) * 10000000 + 116444736000000000ull;
  EXPECT_LT(Units(now) > expected ? Units(now) - expected : expected - Units(now), 20000000u);

  time_t seconds = time(nullptr);
  struct tm fields;
  localtime_r(&seconds, &fields);
  SYSTEMTIME local;
  GetLocalTime(&local);
  EXPECT_EQ(local.wYear, fields.tm_year + 1900);
  EXPECT_EQ(local.wDayOfWeek, fields.tm_wday);
  unsetenv("QUARN_MACHINE");
}

}  // namespace
