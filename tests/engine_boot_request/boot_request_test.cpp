// The boot-time request: the exact REG_MULTI_SZ bytes of BootExecute and
// BootExecuteBak for requests made by a real program with its own command
// line, the backup rules for a second request and for lists that cannot be
// read, and the restart asked of the machine.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "quarn/machine_log.h"
#include "boot_request.h"
#include "registry_names.h"
#include "test_machine.h"
#include "shutdown_restart.h"

extern char** environ;

namespace {

using namespace std::string_literals;

using Bytes = std::vector<BYTE>;

// The bytes of UTF-16 units, little-endian; the text carries its own NULs.
Bytes BytesOf(const std::u16string& units) {
  Bytes bytes;
  for (char16_t unit : units) {
    bytes.push_back(static_cast<BYTE>(unit & 0xFF));
    bytes.push_back(static_cast<BYTE>(unit >> 8));
  }
  return bytes;
}

const Bytes kWindowsDefault = BytesOf(u"autocheck autochk *\0\0"s);

class BootRequestTest : public ::testing::Test {
 protected:
  BootRequestTest() {
    HKEY key;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  static void SetValue(const WCHAR* name, const Bytes& data) {
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, REG_MULTI_SZ, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // The value's bytes; none when it is missing. Every value here must be
  // REG_MULTI_SZ.
  static std::optional<Bytes> Value(const WCHAR* name) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    Bytes data(200000);
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = REG_NONE;
    const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return std::nullopt;
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    data.resize(size);
    return data;
  }

  // Runs this program as a requesting program with these words after its
  // name; answers its exit code (the request's answer).
  static int Request(const std::vector<std::string>& words) {
    std::vector<std::string> args = {"QuarnDC"};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"QUARN_BOOT_REQUEST_CHILD=1"};
    for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t child = -1;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  quarn_test::TestMachine machine_;
};

TEST_F(BootRequestTest, RequestEntriesFollowTheCheckMode) {
  struct Case {
    std::vector<std::string> words;
    std::u16string list;
  };
  const Case cases[] = {
      // A disk check only for drive roots, written without the backslash.
      {{"c:\\", "d:\\docs", "-s1c"},
       u"autocheck autochk /p \\??\\c:\0autocheck QuarnDefragBT c:\\ d:\\docs -s1c\0\0"s},
      {{"-fg", "c:", "E:\\", "-s2fc"},
       u"autocheck autochk /r \\??\\c:\0autocheck autochk /r \\??\\E:\0"
       u"autocheck QuarnDefragBT -fg c: E:\\ -s2fc\0\0"s},
      {{"C:\\", "-s2"}, u"autocheck QuarnDefragBT C:\\ -s2\0\0"s},
      // Words pass unchanged, however the command line quoted them.
      {{"d:\\data\\", "-s0", "-x", "*.mp?"}, u"autocheck QuarnDefragBT d:\\data\\ -s0 -x *.mp?\0\0"s},
  };
  for (const Case& test : cases) {
    SetValue(kValueBootExecute, kWindowsDefault);
    ASSERT_EQ(Request(test.words), 1);
    EXPECT_EQ(Value(kValueBootExecute), BytesOf(test.list));
    EXPECT_EQ(Value(kValueBootExecuteBackup), kWindowsDefault);
  }
}

// The backup keeps the list from before the first request: a list that holds
// a one-shot request of ours is not backed up over it.
TEST_F(BootRequestTest, SecondRequestKeepsTheBackupOfTheOriginalList) {
  const Bytes original = BytesOf(u"autocheck autochk *\0autocheck QuarnDefragBT -AD\0\0"s);
  SetValue(kValueBootExecute, original);
  ASSERT_EQ(Request({"c:\\", "-s1"}), 1);
  EXPECT_EQ(Value(kValueBootExecuteBackup), original);  // the standing entry is no request

  ASSERT_EQ(Request({"c:\\", "-s2c"}), 1);
  EXPECT_EQ(Value(kValueBootExecute),
            BytesOf(u"autocheck autochk /p \\??\\c:\0autocheck QuarnDefragBT c:\\ -s2c\0\0"s));
  EXPECT_EQ(Value(kValueBootExecuteBackup), original);

  // The schedules put their standing entry back behind the request.
  SetValue(kValueBootExecute, BytesOf(u"autocheck QuarnDefragBT c:\\ -s2c\0AUTOCHECK QuarnDefragBT -ad\0\0"s));
  ASSERT_EQ(Request({"d:\\", "-s1"}), 1);
  EXPECT_EQ(Value(kValueBootExecuteBackup), original);
}

// With the backup gone, a list holding a request is saved without its
// one-shot entries, so that putting it back starts no old request.
TEST_F(BootRequestTest, RequestWithoutBackupIsSavedWithoutItsOneShotEntries) {
  SetValue(kValueBootExecute, BytesOf(u"autocheck autochk *\0autocheck QuarnDefragBT c:\\ -s0\0"
                                      u"autocheck QuarnDefragBT -AD\0\0"s));
  ASSERT_EQ(Request({"c:\\", "-s1"}), 1);
  EXPECT_EQ(Value(kValueBootExecuteBackup), BytesOf(u"autocheck autochk *\0autocheck QuarnDefragBT -AD\0\0"s));
}

TEST_F(BootRequestTest, ListsThatCannotBeReadCopyNoGarbage) {
  // No list at all: the backup is the empty list.
  ASSERT_EQ(Request({"c:\\", "-s1"}), 1);
  EXPECT_EQ(Value(kValueBootExecuteBackup), BytesOf(u"\0\0"s));
  EXPECT_EQ(Value(kValueBootExecute), BytesOf(u"autocheck QuarnDefragBT c:\\ -s1\0\0"s));

  // Data that is no proper list is still copied byte for byte.
  const Bytes odd = {'A', 0, 'B', 0, 'C'};
  SetValue(kValueBootExecute, odd);
  ASSERT_EQ(Request({"c:\\", "-s1"}), 1);
  EXPECT_EQ(Value(kValueBootExecuteBackup), odd);

  // A list longer than the read buffer is refused and nothing changes.
  Bytes huge = BytesOf(std::u16string(40000, u'x') + u"\0\0"s);
  SetValue(kValueBootExecute, huge);
  SetValue(kValueBootExecuteBackup, kWindowsDefault);
  EXPECT_EQ(Request({"c:\\", "-s1"}), 0);
  EXPECT_EQ(Value(kValueBootExecute), huge);
  EXPECT_EQ(Value(kValueBootExecuteBackup), kWindowsDefault);
}

TEST(BootRequest, MissingSessionManagerKeyWritesNothing) {
  quarn_test::TestMachine machine;
  HKEY key;
  ASSERT_EQ(ScheduleBootTimeRun(nullptr, nullptr, 0), 0);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

// The restart or shutdown is asked of the machine, which records it.
TEST(ShutdownOrRestart, AsksForcedShutdownOrRestart) {
  quarn_test::TestMachine machine;
  if (geteuid() != 0) {
    EXPECT_EQ(ShutdownOrRestart(2), -1);
    EXPECT_TRUE(quarn::ReadMachineLog("power").empty());
    return;
  }
  struct Case {
    INT32 mode;
    const char* names;
  };
  const Case cases[] = {{1, "EWX_SHUTDOWN|EWX_FORCE"}, {0, "EWX_REBOOT|EWX_FORCE"}, {2, "EWX_REBOOT|EWX_FORCE"}};
  for (const Case& test : cases) EXPECT_EQ(ShutdownOrRestart(test.mode), 0) << test.mode;
  const std::vector<quarn::MachineLogRecord> records = quarn::ReadMachineLog("power");
  ASSERT_EQ(records.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(records[i].call, "ExitWindowsEx");
    EXPECT_EQ(records[i].Field("names"), cases[i].names);
    EXPECT_EQ(records[i].Field("result"), "accepted");
  }

  // A process without the privilege is refused before anything is asked.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (seteuid(65534) != 0) _exit(100);
    _exit(ShutdownOrRestart(2) == -1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(quarn::ReadMachineLog("power").size(), 3u);
}

}  // namespace
