// A boot-time request through the real program: QuarnFD with a drive and
// "-s2" writes BootExecute (the list before it kept in BootExecuteBak) and
// asks for the forced restart, which the machine records; nothing is
// analysed and no report is written.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

#include "quarn/machine_log.h"
#include "settings.h"
#include "temp_dir.h"
#include "test_machine.h"
#include "volume_fixture.h"
#include "x_server.h"

namespace {

constexpr char16_t kSessionManager[] = u"System\\CurrentControlSet\\Control\\Session Manager";

void WriteMultiString(const char16_t* name, const std::u16string& list) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list.data()),
                           static_cast<DWORD>(list.size() * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// Every byte of a REG_MULTI_SZ value of the Session Manager key; empty when
// it cannot be read.
std::u16string ReadMultiString(const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char16_t value[512] = {};
  DWORD bytes = sizeof(value);
  DWORD type = 0;
  LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_MULTI_SZ) return {};
  return std::u16string(value, bytes / sizeof(char16_t));
}

// Runs the built QuarnFD with the words on the display; its exit code, or -1
// when it did not exit by itself.
int RunQuarnFd(const std::string& display, const std::vector<std::string>& words) {
  std::string command = "DISPLAY=" + display + " exec '" + quarn_test::BuiltProgram("QuarnFD/QuarnFD").string() + "'";
  for (const std::string& word : words) command += " '" + word + "'";
  command += " </dev/null >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(FileWindowBootRequest, WritesBootExecuteAndAsksForTheRestart) {
  quarn_test::TestMachine machine;
  const std::string image = quarn_test::BuildTestVolume(machine.dir() / "images", "small", 1, {}, "c.img");
  ASSERT_FALSE(image.empty());
  machine.WriteIni("[drives]\nC: = images/c.img\nQ: = install/\n");
  WriteSetting(u"", u"Path", u"Q:\\");
  WriteSetting(u"", u"WindowsDirectory", u"C:\\Windows\\");
  const std::u16string windowsList = std::u16string(u"autocheck autochk *") + u'\0' + u'\0';
  WriteMultiString(u"BootExecute", windowsList);
  const auto before = quarn_test::ManifestOf(image);

  quarn_test::XServer server;
  ASSERT_FALSE(server.display().empty());
  EXPECT_EQ(RunQuarnFd(server.display(), {"C:\\", "-s2"}), 0);

  const std::u16string request = std::u16string(u"autocheck QuarnDefragBT C:\\ -s2") + u'\0' + u'\0';
  EXPECT_EQ(ReadMultiString(u"BootExecute"), request);
  EXPECT_EQ(ReadMultiString(u"BootExecuteBak"), windowsList);
  const std::vector<quarn::MachineLogRecord> power = quarn::ReadMachineLog("power");
  const quarn::MachineLogRecord* restart = nullptr;
  bool keptAwake = false;
  for (const quarn::MachineLogRecord& record : power) {
    if (record.call == "ExitWindowsEx") restart = &record;
    if (record.call == "SetThreadExecutionState" && record.Field("names").find("ES_SYSTEM_REQUIRED") != std::string::npos)
      keptAwake = true;
  }
  ASSERT_NE(restart, nullptr);
  EXPECT_EQ(restart->Field("names"), "EWX_REBOOT|EWX_FORCE");
  EXPECT_EQ(restart->Field("result"), "accepted");
  EXPECT_FALSE(keptAwake) << "a request keeps nothing awake";
  EXPECT_FALSE(std::filesystem::exists(machine.dir() / "install" / "QuarnDefrag.html"));
  EXPECT_TRUE(quarn_test::SameContent(before, quarn_test::ManifestOf(image)));
}
