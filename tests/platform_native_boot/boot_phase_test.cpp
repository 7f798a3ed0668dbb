// A program started in the machine's BootExecute phase: it loads the
// SOFTWARE hive itself (once), holds the privileges of the system, and the
// NTFS layer lets it move what is locked once Windows runs; once the phase
// has closed, a program with the same token in its environment is an
// ordinary one. (Its own test program: the phase changes process-wide state.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "quarn/boot_phase.h"
#include "quarn/machine_log.h"
#include "ntfs/move_policy.h"
#include "ntnative.h"
#include "test_machine.h"
#include "windows.h"

namespace {

struct NtName {
  explicit NtName(std::u16string name) : text(std::move(name)) {
    RtlInitUnicodeString(&counted, text.c_str());
    InitializeObjectAttributes(&object, &counted, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  }
  std::u16string text;
  UNICODE_STRING counted{};
  OBJECT_ATTRIBUTES object{};
};

NTSTATUS OpenKey(const std::u16string& name) {
  NtName object(name);
  HANDLE key = nullptr;
  NTSTATUS status = NtOpenKey(&key, KEY_QUERY_VALUE, &object.object);
  if (key != nullptr) NtClose(key);
  return status;
}

NTSTATUS EnableShutdownPrivilege() {
  HANDLE token = nullptr;
  NTSTATUS status = NtOpenProcessToken(NtCurrentProcess(), MAXIMUM_ALLOWED, &token);
  if (status != STATUS_SUCCESS) return status;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Luid = {19, 0};
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  status = NtAdjustPrivilegesToken(token, FALSE, &privileges, 0, nullptr, nullptr);
  NtClose(token);
  return status;
}

TEST(BootPhase, TheBootTimeProgramLoadsTheRegistryAndHoldsThePrivileges) {
  const bool root = geteuid() == 0;  // root holds every privilege anyway
  quarn_test::TestMachine machine;
  for (const char16_t* path : {u"Software\\Quarn Software\\Quarn Defrag",
                               u"SYSTEM\\CurrentControlSet\\Control\\Session Manager"}) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  const std::u16string settings = u"\\REGISTRY\\MACHINE\\Software\\Quarn Software\\Quarn Defrag";
  const std::u16string session =
      u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager";

  std::string token, error;
  ASSERT_TRUE(quarn::OpenBootExecutePhase(&token, &error)) << error;
  ASSERT_EQ(setenv(quarn::kBootExecuteTokenVariable, token.c_str(), 1), 0);
  EXPECT_TRUE(quarn::ntfs::IsBootTimeContext());
  EXPECT_EQ(OpenKey(session), STATUS_SUCCESS);
  EXPECT_EQ(OpenKey(settings), STATUS_OBJECT_NAME_NOT_FOUND);  // not loaded yet
  EXPECT_EQ(NtInitializeRegistry(0), STATUS_SUCCESS);
  EXPECT_EQ(OpenKey(settings), STATUS_SUCCESS);
  EXPECT_EQ(NtInitializeRegistry(0), STATUS_ACCESS_DENIED);  // once only

  EXPECT_EQ(EnableShutdownPrivilege(), STATUS_SUCCESS);
  EXPECT_EQ(NtShutdownSystem(ShutdownReboot), STATUS_SUCCESS);

  // The phase is over (the services start): the same token no longer counts.
  quarn::CloseBootExecutePhase();
  EXPECT_FALSE(quarn::ntfs::IsBootTimeContext());
  if (!root) {
    EXPECT_EQ(EnableShutdownPrivilege(), STATUS_NOT_ALL_ASSIGNED);
    EXPECT_EQ(NtShutdownSystem(ShutdownNoReboot), STATUS_PRIVILEGE_NOT_HELD);
  }
  // A token of another phase is not this one's.
  ASSERT_TRUE(quarn::OpenBootExecutePhase(&token, &error)) << error;
  ASSERT_EQ(setenv(quarn::kBootExecuteTokenVariable, "0123", 1), 0);
  EXPECT_FALSE(quarn::ntfs::IsBootTimeContext());
  quarn::CloseBootExecutePhase();
  unsetenv(quarn::kBootExecuteTokenVariable);

  std::vector<quarn::MachineLogRecord> records = quarn::ReadMachineLog("power");
  ASSERT_EQ(records.size(), root ? 1u : 2u);
  EXPECT_EQ(records[0].Field("action"), "ShutdownReboot");
  EXPECT_EQ(records[0].Field("result"), "accepted");
  if (!root) {
    EXPECT_EQ(records[1].Field("action"), "ShutdownNoReboot");
    EXPECT_EQ(records[1].Field("result"), "refused");
  }
}

}  // namespace
