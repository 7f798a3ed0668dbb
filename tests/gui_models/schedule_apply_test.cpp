// Applying the Scheduler list to a machine: the standing boot-time entry in
// BootExecute byte by byte (the long and the single-NUL lists included), and
// the service's start type and state, the tray program's start and its Run
// value for the automatic rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "boot_execute_list.h"
#include "command_run.h"
#include "registry_names.h"
#include "schedule_apply.h"
#include "service_state.h"
#include "settings.h"
#include "standing_boot_entry.h"
#include "temp_dir.h"
#include "test_machine.h"
#include "utf16_text.h"

namespace {

using Bytes = std::vector<BYTE>;

// UTF-16LE bytes of text, with "|" standing for a NUL.
Bytes Units(const std::u16string& text) {
  // Each unit becomes its low byte and then its high byte, so u"A|" gives 41 00 00 00.
  Bytes bytes;
  for (char16_t unit : text) {
    const char16_t value = unit == u'|' ? 0 : unit;
    bytes.push_back(static_cast<BYTE>(value & 0xFF));
    bytes.push_back(static_cast<BYTE>(value >> 8));
  }
  return bytes;
}

// Answers nullopt when the key or the value is absent, so a deleted value can be told apart from
// an empty list. The data is cut to the size the query reports, so the bytes compare exactly.
std::optional<Bytes> ReadBootExecute() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  Bytes data(70000);
  DWORD size = static_cast<DWORD>(data.size()), type = 0;
  const LSTATUS status = RegQueryValueExW(key, kValueBootExecute, nullptr, &type, data.data(), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return std::nullopt;
  // Every rewrite must keep the value typed as a multi-string list.
  EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
  data.resize(size);
  return data;
}

// Stores the bytes exactly as given, adding no terminator, so cases can lay down lists that end in
// one NUL or in none.
void WriteBootExecute(const Bytes& data) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, kValueBootExecute, 0, REG_MULTI_SZ, data.data(), static_cast<DWORD>(data.size()));
  RegCloseKey(key);
}

// The rows spell the boot-time name in different letter case. kBootOn enables that row, and
// kBootOff disables it while another row is enabled.
const std::vector<ScheduleRowState> kBootOn = {{u"Online", u"No"}, {u"boot time", u"Yes"}};
const std::vector<ScheduleRowState> kBootOff = {{u"Boot Time", u"No"}, {u"Online", u"Yes"}};

}  // namespace

TEST(StandingBootEntry, BootExecuteBytes) {
  quarn_test::TestMachine machine;
  const std::u16string check = u"autocheck autochk *";
  const std::u16string entry = u"autocheck QuarnDefragBT -AD";
  struct Case {
    const char* what;
    std::optional<std::u16string> before;  // nullopt: no value
    bool on;
    std::optional<std::u16string> after;   // nullopt: no value
  };
  // Lists are written through Units, so "||" is two NULs. Removing the only entry leaves a single
  // NUL rather than deleting the value, and a list without the entry keeps its odd single
  // terminator.
  const Case cases[] = {
      {"appended behind the disk check", check + u"||", true, check + u"|" + entry + u"||"},
      {"there already in other letters", check + u"|AUTOCHECK quarndefragbt -ad||", true,
       check + u"|AUTOCHECK quarndefragbt -ad||"},
      {"no value", std::nullopt, true, entry + u"||"},
      {"an empty list", std::u16string(u"||"), true, entry + u"||"},
      {"data ending in a single NUL", check + u"|", true, check + u"|" + entry + u"||"},
      {"data without any terminator", check, true, check + u"|" + entry + u"||"},
      {"every copy removed, the rest kept", entry + u"|" + check + u"|" + entry + u"|other -x||", false,
       check + u"|other -x||"},
      {"a list without the entry is not rewritten", check + u"|", false, check + u"|"},
      {"the entry alone", entry + u"||", false, std::u16string(u"|")},
      {"no value, off", std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The value is deleted first so that each case starts from its own before-state and not from
    // the previous case's result.
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegDeleteValueW(key, kValueBootExecute);
    RegCloseKey(key);
    if (c.before) WriteBootExecute(Units(*c.before));
    ApplyBootTimeSchedules(c.on ? kBootOn : kBootOff);
    const std::optional<Bytes> after = ReadBootExecute();
    ASSERT_EQ(after.has_value(), c.after.has_value());
    if (after) {
      EXPECT_EQ(*after, Units(*c.after));
    }
    // Applying again changes nothing.
    ApplyBootTimeSchedules(c.on ? kBootOn : kBootOff);
    EXPECT_EQ(ReadBootExecute(), after);
  }
}

TEST(StandingBootEntry, LongListsAreBounded) {
  quarn_test::TestMachine machine;
  // A list whose data, with the entry, would pass the 32,767-unit buffer.
  const Bytes longList = JoinMultiString({u"autocheck autochk *", std::u16string(32720, u'x')});
  // The list is shorter than the read buffer, so it is read whole. Adding the entry would pass
  // 32,767 units, so the list is left untouched.
  ASSERT_LT(longList.size(), kBootExecuteBytes);
  WriteBootExecute(longList);
  ApplyBootTimeSchedules(kBootOn);
  EXPECT_EQ(ReadBootExecute(), longList);

  // One that fills the whole buffer may have been cut: it is left alone, on or off.
  Bytes full = JoinMultiString({std::u16string(kBootExecuteBytes / 2 - 3, u'y'), u"autocheck QuarnDefragBT -AD"});
  // The 100 zero bytes beyond the buffer make the stored value longer than a read can return. The
  // list stays as it is in both directions, even though it holds the entry.
  full.resize(kBootExecuteBytes + 100, 0);
  WriteBootExecute(full);
  ApplyBootTimeSchedules(kBootOn);
  EXPECT_EQ(ReadBootExecute(), full);
  ApplyBootTimeSchedules(kBootOff);
  EXPECT_EQ(ReadBootExecute(), full);

  // Room for the entry exactly: it goes in.
  EXPECT_TRUE(ListWithStandingEntry(JoinMultiString({std::u16string(32767 - 30, u'z')})).has_value());
  EXPECT_FALSE(ListWithStandingEntry(JoinMultiString({std::u16string(32767 - 29, u'z')})).has_value());
}

namespace {

// Input comes from /dev/null so that a command cannot wait on the terminal. Only the captured
// output is returned.
std::string RunCommand(const std::string& command) {
  return quarn_test::RunCommandLine(command + " </dev/null").output;
}

// Polls every 50 ms for up to 60 seconds and returns true on the first success. It is needed
// because the service changes state some time after the request.
bool Eventually(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < limit) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The two marker strings stand for a missing key and a missing value, and no real Run value can
// equal them. The reported byte count includes the stored terminator, which bytes / 2 - 1 drops;
// for example, 10 bytes give 4 characters.
std::u16string RunValue() {
  WCHAR text[1024];
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return u"<no key>";
  DWORD bytes = sizeof text - 2, type = 0;
  const LSTATUS status = RegQueryValueExW(key, kValueTrayRun, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return u"<missing>";
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  return std::u16string(text, bytes / 2 - 1);
}

class ApplyOnMachine : public ::testing::Test {
 protected:
  // The ini maps Q: to the install directory and sets the shell's open to record. The service
  // program is then copied there and installed with -i, so each test starts from an installed
  // service that the first check expects to be DISABLED.
  void SetUp() override {
    machine_.WriteIni("[drives]\nQ: = install/\n[shell]\nopen = record\n");
    WriteSetting(u"", u"Path", u"Q:\\");
    const std::filesystem::path program = machine_.dir() / "install" / "QuarnDefragS.exe";
    std::filesystem::copy_file(quarn_test::BuiltProgram("programs/service/QuarnDefragS"), program);
    qmachine_ = quarn_test::BuiltProgram("tools/qmachine/qmachine").string();
    RunCommand("'" + program.string() + "' -i");
  }
  // Stopping the service here keeps a running service from carrying into the next test's machine.
  void TearDown() override { RunCommand(qmachine_ + " sc stop QuarnDefrag"); }
  std::string Query() { return RunCommand(qmachine_ + " sc query QuarnDefrag"); }
  std::string Config() { return RunCommand(qmachine_ + " sc config QuarnDefrag"); }
  std::string ShellLog() { return quarn_test::ReadWholeFile(machine_.dir() / "log" / "shell.log"); }

  quarn_test::TestMachine machine_;
  std::string qmachine_;
};

}  // namespace

TEST_F(ApplyOnMachine, AnEnabledAutomaticRowStartsTheServiceAndNoneStopsIt) {
  ASSERT_NE(Config().find("DISABLED"), std::string::npos) << Config();
  // Boot-time rows alone leave the service stopped and disabled, no Run value.
  ApplyAutomaticSchedules(kBootOn);
  EXPECT_EQ(IsServiceRunning(kDefragServiceName), 0);
  EXPECT_NE(Config().find("START_TYPE         : 4   DISABLED"), std::string::npos) << Config();
  EXPECT_EQ(RunValue(), u"<missing>");

  ApplyAutomaticSchedules(kBootOff);
  EXPECT_EQ(IsServiceAutoStart(kDefragServiceName), 1);
  EXPECT_NE(Config().find("START_TYPE         : 2   AUTO_START"), std::string::npos) << Config();
  // The start type is set at once, but the running state is polled because the start is requested
  // through the shell.
  ASSERT_TRUE(Eventually([] { return IsServiceRunning(kDefragServiceName) == 1; })) << Query();
  EXPECT_NE(Query().find("STATE              : 4  RUNNING"), std::string::npos) << Query();
  EXPECT_EQ(RunValue(), u"\"Q:\\QuarnADT.exe\"");
  const std::string log = ShellLog();
  // The service is launched with -r and the tray program with no parameters, both with show=0.
  EXPECT_NE(log.find("file=Q:\\QuarnDefragS.exe parameters=-r show=0"), std::string::npos) << log;
  EXPECT_NE(log.find("file=Q:\\QuarnADT.exe parameters= show=0"), std::string::npos) << log;

  // Applied again while it runs: the service is not asked to start again.
  const size_t lines = std::count(log.begin(), log.end(), '\n');
  ApplyAutomaticSchedules(kBootOff);
  const std::string again = ShellLog();
  EXPECT_EQ(static_cast<size_t>(std::count(again.begin(), again.end(), '\n')), lines + 1) << again;
  EXPECT_EQ(again.find("parameters=-r", log.size()), std::string::npos) << again;

  // No enabled automatic row: "-k", disabled, the Run value gone.
  ApplyAutomaticSchedules({{u"Online", u"No"}, {u"Boot Time", u"Yes"}});
  ASSERT_TRUE(Eventually([] { return IsServiceRunning(kDefragServiceName) == 0; })) << Query();
  EXPECT_NE(Query().find("STOPPED"), std::string::npos) << Query();
  EXPECT_NE(Config().find("DISABLED"), std::string::npos) << Config();
  EXPECT_EQ(RunValue(), u"<missing>");
}

// For a service that does not exist, all three calls answer 0, including the attempt to set its
// start type.
TEST(ServiceState, AMissingServiceAnswersZero) {
  quarn_test::TestMachine machine;
  EXPECT_EQ(IsServiceAutoStart(u"NoSuchService"), 0);
  EXPECT_EQ(IsServiceRunning(u"NoSuchService"), 0);
  EXPECT_EQ(SetServiceStartType(u"NoSuchService", 1), 0);
}
