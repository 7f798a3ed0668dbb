// ExitWindowsEx and SetThreadExecutionState leave records in log/power.log
// and do nothing to the host.

#include <gtest/gtest.h>

#include <windows.h>

#include <unistd.h>

#include <thread>

#include "quarn/machine_log.h"
#include "test_machine.h"

namespace {

// Switches the shutdown privilege on or off in the process token through one privilege entry,
// whose LUID comes from the lookup. A failed ASSERT returns only from this helper.
void EnableShutdown(bool enable) {
  HANDLE token;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
  TOKEN_PRIVILEGES privileges = {1, {{{0, 0}, enable ? SE_PRIVILEGE_ENABLED : 0u}}};
  ASSERT_TRUE(LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid));
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr));
  CloseHandle(token);
}

// Without the privilege the call fails with ERROR_PRIVILEGE_NOT_HELD but is still recorded as
// refused. The accepted call runs only for euid 0, hence one or two records. Flags 6 = EWX_REBOOT
// (2) | EWX_FORCE (4), and 5 = EWX_SHUTDOWN (1) | EWX_FORCE. The names are listed from the low bit
// up.
TEST(ExitWindows, IsRefusedWithoutThePrivilegeAndRecordedEitherWay) {
  quarn_test::TestMachine machine;
  EnableShutdown(false);
  SetLastError(0);
  EXPECT_FALSE(ExitWindowsEx(EWX_FORCE | EWX_REBOOT, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));

  if (geteuid() == 0) {
    EnableShutdown(true);
    EXPECT_TRUE(ExitWindowsEx(EWX_FORCE | EWX_SHUTDOWN, SHTDN_REASON_FLAG_PLANNED));
    EnableShutdown(false);
  }
  std::vector<quarn::MachineLogRecord> records = quarn::ReadMachineLog("power");
  ASSERT_EQ(records.size(), geteuid() == 0 ? 2u : 1u);
  EXPECT_EQ(records[0].call, "ExitWindowsEx");
  EXPECT_EQ(records[0].Field("flags"), "0x00000006");
  EXPECT_EQ(records[0].Field("names"), "EWX_REBOOT|EWX_FORCE");
  EXPECT_EQ(records[0].Field("result"), "refused");
  EXPECT_EQ(records[0].Field("pid"), std::to_string(GetCurrentProcessId()));
  if (geteuid() == 0) {
    EXPECT_EQ(records[1].Field("flags"), "0x00000005");
    EXPECT_EQ(records[1].Field("names"), "EWX_SHUTDOWN|EWX_FORCE");
    EXPECT_EQ(records[1].Field("reason"), "0x80000000");
    EXPECT_EQ(records[1].Field("result"), "accepted");
  }
}

// The unknown flag 0x1000 is refused and leaves no record. Then QUARN_MACHINE points at a missing
// subfolder, so the record cannot be written. The call then fails with ERROR_PATH_NOT_FOUND and
// says so on stderr.
TEST(ExitWindows, FailsWhenNothingCanBeRecorded) {
  quarn_test::TestMachine machine;
  EXPECT_FALSE(ExitWindowsEx(0x1000, 0));  // an unknown flag
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(quarn::ReadMachineLog("power").empty());

  setenv("QUARN_MACHINE", (machine.dir() / "gone").c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ExitWindowsEx(EWX_LOGOFF, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot record ExitWindowsEx"),
            std::string::npos);
}

// A fresh thread starts with the state ES_CONTINUOUS, so the first call answers that. 0x80000003
// is ES_CONTINUOUS with ES_SYSTEM_REQUIRED (1) and ES_DISPLAY_REQUIRED (2).
TEST(ExecutionState, AnswersThePreviousStateOfTheThreadAndIsRecorded) {
  quarn_test::TestMachine machine;
  std::thread([] {
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED),
              ES_CONTINUOUS);
    // A one-time request leaves the continuous state as it was.
    EXPECT_EQ(SetThreadExecutionState(ES_SYSTEM_REQUIRED),
              ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
    // Another thread has a state of its own.
    std::thread([] { EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS); }).join();
    // The inner thread's call left this thread's state as it was.
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS),
              ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS);
    // ES_USER_PRESENT is refused: the call answers 0 and leaves no record.
    EXPECT_EQ(SetThreadExecutionState(ES_USER_PRESENT), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }).join();

  std::vector<quarn::MachineLogRecord> records = quarn::ReadMachineLog("power");
  // There are six calls but only five records, because the refused one is not logged. Record 2
  // comes from the inner thread, hence its different tid.
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].call, "SetThreadExecutionState");
  EXPECT_EQ(records[0].Field("flags"), "0x80000003");
  EXPECT_EQ(records[0].Field("names"), "ES_CONTINUOUS|ES_SYSTEM_REQUIRED|ES_DISPLAY_REQUIRED");
  EXPECT_EQ(records[0].Field("previous"), "0x80000000");
  EXPECT_EQ(records[3].Field("flags"), "0x80000000");
  EXPECT_EQ(records[3].Field("previous"), "0x80000003");
  EXPECT_NE(records[0].Field("tid"), records[2].Field("tid"));
}

// A value holding blanks, a percent sign and a newline, and an empty value, both read back
// unchanged. The record also carries the program name and a 24-character UTC time. A log that was
// never written reads as empty.
TEST(MachineLog, KeepsValuesWithBlanksAndPercentSigns) {
  quarn_test::TestMachine machine;
  ASSERT_TRUE(quarn::WriteMachineLog("test", "Call", {{"text", "50 % done\nnext"}, {"empty", ""}}));
  std::vector<quarn::MachineLogRecord> records = quarn::ReadMachineLog("test");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Field("text"), "50 % done\nnext");
  EXPECT_EQ(records[0].Field("empty"), "");
  EXPECT_EQ(records[0].Field("program"), "test_platform_system");
  EXPECT_EQ(records[0].time.size(), 24u);  // 2026-12-15T12:04:05.123Z
  EXPECT_TRUE(quarn::ReadMachineLog("absent").empty());
}

}  // namespace
