// machine.ini's time scale: the clock, the tick count, Sleep and the limits
// of waits all run N times faster together; a still fixed clock stays.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>

#include "quarn/machine_start.h"
#include "test_event.h"
#include "test_machine.h"

namespace {

using HostClock = std::chrono::steady_clock;

ULONGLONG Units(const FILETIME& t) { return (ULONGLONG{t.dwHighDateTime} << 32) | t.dwLowDateTime; }

double HostSecondsOf(void (*body)()) {
  HostClock::time_point start = HostClock::now();
  body();
  return std::chrono::duration<double>(HostClock::now() - start).count();
}

TEST(TimeScale, ClockTicksSleepAndWaitsRunFasterTogether) {
  quarn_test::TestMachine machine("[time]\nscale = 1000\n");

  FILETIME before, after;
  GetSystemTimeAsFileTime(&before);
  ULONGLONG ticks_before = GetTickCount64();
  // Ten minutes of the machine's time are well under ten host seconds.
  EXPECT_LT(HostSecondsOf([] { Sleep(600000); }), 10.0);
  GetSystemTimeAsFileTime(&after);
  ULONGLONG ticks_after = GetTickCount64();
  EXPECT_GE(Units(after) - Units(before), 600000ull * 10000);
  EXPECT_GE(ticks_after - ticks_before, 600000ull);

  HANDLE event = quarn_test::MakeEvent(true, false);
  ASSERT_NE(event, nullptr);
  static HANDLE waited;
  waited = event;
  EXPECT_LT(HostSecondsOf([] { EXPECT_EQ(WaitForSingleObject(waited, 600000), WAIT_TIMEOUT); }), 10.0);
  EXPECT_LT(HostSecondsOf([] { EXPECT_EQ(WaitForMultipleObjects(1, &waited, FALSE, 600000), WAIT_TIMEOUT); }),
            10.0);
  CloseHandle(event);
}

TEST(TimeScale, AStillFixedClockStaysStill) {
  quarn_test::TestMachine machine("[time]\nscale = 1000\n[clock]\nlocal = 2026-03-01 02:30:00\n");
  Sleep(60000);
  SYSTEMTIME now;
  GetLocalTime(&now);
  EXPECT_EQ(now.wHour, 2);
  EXPECT_EQ(now.wMinute, 30);
  EXPECT_EQ(now.wSecond, 0);
}

// The tick count is the machine's uptime: it counts from the machine's last
// start, at the machine's pace, and a new start counts from 0 again.
TEST(TimeScale, TheTickCountCountsFromTheMachinesLastStart) {
  quarn_test::TestMachine machine("[time]\nscale = 100\n");
  std::string error;
  ASSERT_TRUE(quarn::MarkMachineStart(&error)) << error;
  EXPECT_LT(GetTickCount64(), 300000ull) << "five minutes of the machine are three host seconds";
  Sleep(300000);
  EXPECT_GE(GetTickCount64(), 300000ull);

  ASSERT_TRUE(quarn::MarkMachineStart(&error)) << error;
  EXPECT_LT(GetTickCount64(), 300000ull);
}

}  // namespace
