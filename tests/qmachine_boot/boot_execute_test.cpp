// qmachine boot's BootExecute phase: the entries run in order with their
// words and the phase's token, autochk checks the drives, a recorded restart
// ends the start (or starts again with --follow-restart), and the token is
// gone once the phase is over.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "boot_execute.h"
#include "built_drive.h"
#include "command_run.h"
#include "quarn/utf16_convert.h"
#include "session_manager.h"
#include "test_machine.h"
#include "windows.h"

namespace {

using BootRun = quarn_test::CommandOutcome;

BootRun Boot(const std::filesystem::path& machine, const std::string& words) {
  return quarn_test::RunCommandLine("QUARN_MACHINE='" + machine.string() + "' '" +
                                    quarn_test::BuiltProgram("tools/qmachine/qmachine").string() +
                                    "' boot " + words + " </dev/null");
}

void SetBootExecute(const std::vector<std::u16string>& entries) {
  quarn_test::WriteSessionManagerBytes(u"BootExecute", quarn_test::MultiStringBytes(entries));
}

// A program of the install folder that notes its words and whether its
// token is the phase's, and records a restart the first time it runs when
// asked to.
void InstallRecorder(const std::filesystem::path& machine, const std::string& name) {
  const std::filesystem::path program = machine / "install" / name;
  std::ofstream script(program);
  script << "#!/bin/sh\n"
            "m=\"$QUARN_MACHINE\"\n"
            "if [ \"$QUARN_BOOT_EXECUTE_TOKEN\" = \"$(cat \"$m/run/boot-execute.token\")\" ];"
            " then t=token; else t=no-token; fi\n"
            "echo \"$* $t\" >> \"$m/ran.txt\"\n"
            "if [ \"$1\" = restart ] && [ ! -e \"$m/restarted\" ]; then touch \"$m/restarted\";\n"
            "  echo '2026-03-01T00:00:00.000Z NtShutdownSystem action=ShutdownReboot"
            " result=accepted pid=1 tid=1 program=x' >> \"$m/log/power.log\"; fi\n";
  script.close();
  chmod(program.c_str(), 0755);
}

TEST(BootExecuteWords, SplitAtRunsOfBlanksAndControlCharacters) {
  EXPECT_EQ(qmachine::SplitBootExecuteEntry("autocheck QuarnDefragBT  -s1\tC:\\ "),
            (std::vector<std::string>{"autocheck", "QuarnDefragBT", "-s1", "C:\\"}));
  EXPECT_TRUE(qmachine::SplitBootExecuteEntry("   ").empty());
}

TEST(QmachineBoot, RunsTheEntriesInOrderWithTheirWords) {
  quarn_test::TestMachine machine;
  InstallRecorder(machine.dir(), "first");
  InstallRecorder(machine.dir(), "second.exe");  // installed copies carry .exe
  SetBootExecute({u"autocheck autochk *", u"autocheck first -s1   C:", u"autocheck missing",
                  u"other second", u"autocheck second -AD"});
  const BootRun run = Boot(machine.dir(), "");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(quarn_test::ReadWholeFile(machine.dir() / "ran.txt"), "-s1 C: token\n-AD token\n");
  EXPECT_NE(run.output.find("BootExecute program missing not found"), std::string::npos)
      << run.output;
  EXPECT_FALSE(std::filesystem::exists(machine.dir() / "run" / "boot-execute.token"));
}

TEST(QmachineBoot, ARecordedRestartEndsTheStartOrStartsItAgain) {
  quarn_test::TestMachine machine;
  InstallRecorder(machine.dir(), "first");
  SetBootExecute({u"autocheck first restart", u"autocheck first after"});
  BootRun run = Boot(machine.dir(), "");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("the machine restarts"), std::string::npos) << run.output;
  EXPECT_EQ(quarn_test::ReadWholeFile(machine.dir() / "ran.txt"), "restart token\n");

  std::filesystem::remove(machine.dir() / "restarted");
  std::filesystem::remove(machine.dir() / "ran.txt");
  run = Boot(machine.dir(), "--follow-restart");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(quarn_test::ReadWholeFile(machine.dir() / "ran.txt"),
            "restart token\nrestart token\nafter token\n");
  EXPECT_EQ(Boot(machine.dir(), "--now").exit_code, 2);
}

// The disk checks the request writers put before the boot-time entry name
// their drive by its NT name after a switch (/p for a check, /r for a full
// one); each is run and printed, as the plain forms are. A word autochk does
// not know and a drive the machine does not have are said, not passed over.
TEST(QmachineBoot, RunsTheDiskChecksOfARequest) {
  quarn_test::BuiltDrive drive("small", 44);
  ASSERT_FALSE(drive.image.empty());
  InstallRecorder(drive.machine.dir(), "QuarnDefragBT");
  const std::string sound = "autochk: C: the volume is sound\r\n";
  struct Case {
    std::u16string entry;
    std::string shown;
  };
  const Case cases[] = {
      {u"autocheck autochk /p \\??\\C:", sound},
      {u"autocheck autochk /r \\??\\c:", sound},
      {u"autocheck autochk /p \\??\\C:\\", sound},
      {u"autocheck autochk C:", sound},
      {u"autocheck autochk *", sound},
      {u"autocheck autochk /x C:", "autochk: /x: not understood; ignored\r\n" + sound},
      {u"autocheck autochk /p \\??\\D:", "autochk: D: cannot be checked: no volume of the machine\r\n"},
      {u"autocheck autochk /p \\??\\Q:", "autochk: Q: cannot be checked: no volume of the machine\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(quarn::Utf16ToUtf8(c.entry));
    std::filesystem::remove(drive.machine.dir() / "ran.txt");
    SetBootExecute({c.entry, u"autocheck QuarnDefragBT -s1c C:\\"});
    const BootRun run = Boot(drive.machine.dir(), "");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output.substr(0, c.shown.size()), c.shown) << run.output;
    EXPECT_EQ(run.output.find("autochk", c.shown.size()), std::string::npos) << run.output;
    EXPECT_EQ(quarn_test::ReadWholeFile(drive.machine.dir() / "ran.txt"), "-s1c C:\\ token\n");
  }
}

}  // namespace
