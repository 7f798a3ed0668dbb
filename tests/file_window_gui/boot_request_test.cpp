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
#include "session_manager.h"
#include "settings.h"
#include "temp_dir.h"
#include "test_machine.h"
#include "volume_fixture.h"
#include "x_server.h"

namespace {

using quarn_test::ReadSessionManagerList;
using quarn_test::WriteSessionManagerList;

// Runs the built QuarnFD with the words on the display; its exit code, or -1
// when it did not exit by itself.
int RunQuarnFd(const std::string& display, const std::vector<std::string>& words) {
  std::string command = "DISPLAY=" + display + " exec '" + quarn_test::BuiltProgram("programs/file_window/QuarnFD").string() + "'";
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
  WriteSessionManagerList(u"BootExecute", windowsList);
  const auto before = quarn_test::ManifestOf(image);

  quarn_test::XServer server;
  ASSERT_FALSE(server.display().empty());
  EXPECT_EQ(RunQuarnFd(server.display(), {"C:\\", "-s2"}), 0);

  const std::u16string request = std::u16string(u"autocheck QuarnDefragBT C:\\ -s2") + u'\0' + u'\0';
  EXPECT_EQ(ReadSessionManagerList(u"BootExecute"), request);
  EXPECT_EQ(ReadSessionManagerList(u"BootExecuteBak"), windowsList);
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
