// Tokens and privileges: held by root, refused with ERROR_NOT_ALL_ASSIGNED
// for everyone else, and the name lookup.

#include <gtest/gtest.h>

#include <windows.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Enables (or disables) one privilege by name; answers GetLastError() after
// the adjustment, or ~0 when a call failed outright.
DWORD SetPrivilege(const WCHAR* name, bool enable) {
  // The token needs TOKEN_ADJUST_PRIVILEGES to change privileges; a token opened with TOKEN_QUERY
  // alone is refused with ERROR_ACCESS_DENIED, as the last test checks.
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
    return ~0u;
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  // PrivilegeCount 1 means only Privileges[0] is read, and Attributes 0 turns the privilege off
  // rather than leaving it alone.
  privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  DWORD result = ~0u;
  if (LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid) &&
      AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr))
    result = GetLastError();
  // The token is closed on every path once it was opened, whether or not the lookup and adjustment
  // succeeded.
  CloseHandle(token);
  return result;
}

TEST(Privileges, NamesHaveTheirWindowsNumbers) {
  struct Known {
    const WCHAR* name;
    DWORD luid;
  };
  for (Known known : {Known{SE_BACKUP_NAME, 17}, Known{SE_RESTORE_NAME, 18},
                      Known{SE_SHUTDOWN_NAME, 19}, Known{SE_MANAGE_VOLUME_NAME, 28},
                      Known{u"seshutdownprivilege", 19}}) {
    // Both halves are seeded with 99 so the checks prove the lookup writes HighPart as well as
    // LowPart.
    LUID luid = {99, 99};
    ASSERT_TRUE(LookupPrivilegeValueW(nullptr, known.name, &luid));
    EXPECT_EQ(luid.LowPart, known.luid);
    EXPECT_EQ(luid.HighPart, 0);
  }
  LUID luid;
  // An unlisted name, the empty name and a name with extra trailing characters all fail with
  // ERROR_NO_SUCH_PRIVILEGE; clearing the error first shows the code comes from this call.
  for (const WCHAR* unknown : {u"SeDebugPrivilege", u"", u"SeShutdownPrivilegeX"}) {
    SetLastError(0);
    EXPECT_FALSE(LookupPrivilegeValueW(nullptr, unknown, &luid));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SUCH_PRIVILEGE));
  }
  // A remote system name is refused, while an empty system name counts as the local machine.
  EXPECT_FALSE(LookupPrivilegeValueW(u"otherhost", SE_BACKUP_NAME, &luid));
  EXPECT_TRUE(LookupPrivilegeValueW(u"", SE_BACKUP_NAME, &luid));
}

TEST(Privileges, RootHoldsTheFourPrivileges) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  for (const WCHAR* name : {SE_SHUTDOWN_NAME, SE_BACKUP_NAME, SE_RESTORE_NAME, SE_MANAGE_VOLUME_NAME}) {
    // The stale 12345 would show through if a successful adjustment did not reset the last error
    // to ERROR_SUCCESS.
    SetLastError(12345);
    EXPECT_EQ(SetPrivilege(name, true), static_cast<DWORD>(ERROR_SUCCESS));
  }
  EXPECT_EQ(SetPrivilege(SE_SHUTDOWN_NAME, false), static_cast<DWORD>(ERROR_SUCCESS));
}

// With root the check runs in a forked child, so dropping the effective uid there leaves the rest
// of the test process root.
TEST(Privileges, OthersGetNotAllAssigned) {
  // A child drops root and adjusts; its exit code carries GetLastError().
  if (geteuid() != 0) {
    EXPECT_EQ(SetPrivilege(SE_SHUTDOWN_NAME, true), static_cast<DWORD>(ERROR_NOT_ALL_ASSIGNED));
    return;
  }
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit 100 tells a failed uid drop apart from a wrong answer, which exits 1.
    if (seteuid(65534) != 0) _exit(100);
    _exit(SetPrivilege(SE_SHUTDOWN_NAME, true) == ERROR_NOT_ALL_ASSIGNED ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Privileges, AdjustReportsPreviousStateAndRefusesBadInput) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  HANDLE token;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
  // One entry with LUID low part 17, high part 0, enabled: the backup privilege in the name test.
  TOKEN_PRIVILEGES change = {1, {{{17, 0}, SE_PRIVILEGE_ENABLED}}};
  // DisableAllPrivileges TRUE ignores NewState and turns every privilege off, so the previous
  // state reported below is known.
  ASSERT_TRUE(AdjustTokenPrivileges(token, TRUE, nullptr, 0, nullptr, nullptr));  // all off

  TOKEN_PRIVILEGES previous = {};
  DWORD length = 0;
  SetLastError(0);
  // Four bytes cannot hold the previous state, so the call fails, reports the length one entry
  // needs, and does not apply the change, since the next call still finds it disabled.
  EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &change, 4, &previous, &length));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(length, sizeof(TOKEN_PRIVILEGES));
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &change, sizeof previous, &previous, &length));
  ASSERT_EQ(previous.PrivilegeCount, 1u);
  EXPECT_EQ(previous.Privileges[0].Luid.LowPart, 17u);
  EXPECT_EQ(previous.Privileges[0].Attributes, 0u);  // it was disabled
  // Enabling it again changes nothing, so nothing is reported.
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &change, sizeof previous, &previous, &length));
  EXPECT_EQ(previous.PrivilegeCount, 0u);

  // LUID 5 is none of the four the name lookup yields.
  TOKEN_PRIVILEGES unknown = {1, {{{5, 0}, SE_PRIVILEGE_ENABLED}}};
  EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &unknown, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SUCH_PRIVILEGE));
  CloseHandle(token);

  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &change, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(token);

  // A made-up handle value is refused both by AdjustTokenPrivileges and by OpenProcessToken.
  EXPECT_FALSE(AdjustTokenPrivileges(reinterpret_cast<HANDLE>(4000), FALSE, &change, 0, nullptr,
                                     nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(4000), TOKEN_QUERY, &token));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
