// QuarnDefragBT as the machine's Session Manager runs it: from BootExecute
// through qmachine boot, on a built NTFS drive, with the engine as it stands.
// The exact screen of the short runs; for the real ones the hand-back of
// BootExecute, the recorded halt or restart, the schedules' run dates, and a
// volume that is sound with every file's content unchanged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "built_drive.h"
#include "command_run.h"
#include "quarn/machine_log.h"
#include "quarn/utf16_convert.h"
#include "session_manager.h"
#include "temp_dir.h"
#include "utf16_bytes.h"
#include "volume_fixture.h"
#include "windows.h"

namespace {

using quarn_test::kSessionManager;
using quarn_test::MultiStringBytes;
constexpr const char16_t kSettings[] = u"Software\\Quarn Software\\Quarn Defrag";

using Output = quarn_test::CommandOutcome;

Output RunCommand(const std::string& command) {
  return quarn_test::RunCommandLine(command + " </dev/null");
}

void SetValue(const char16_t* path, const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

std::vector<BYTE> Text(const std::u16string& text) {
  const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
  return std::vector<BYTE>(bytes, bytes + (text.size() + 1) * 2);
}

bool GetValue(const char16_t* path, const char16_t* name, std::vector<BYTE>* data) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  bool found = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
  if (found) {
    data->resize(size);
    found = RegQueryValueExW(key, name, nullptr, nullptr, data->data(), &size) == ERROR_SUCCESS;
  }
  RegCloseKey(key);
  return found;
}

// The report file of the machine as text (UTF-16LE after its byte-order mark).
std::string ReportText(const std::filesystem::path& machine) {
  const std::string bytes = quarn_test::ReadWholeFile(machine / "install" / "QuarnDefrag.html");
  return quarn::Utf16ToUtf8(quarn_test::Utf16AfterMark(bytes));
}

// The digits that follow the first `before` in text; "" when there are none.
std::string NumberAfter(const std::string& text, const std::string& before) {
  const size_t at = text.find(before);
  if (at == std::string::npos) return "";
  size_t end = at + before.size();
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return text.substr(at + before.size(), end - at - before.size());
}

constexpr const char kBanner[] =
    "\n\r\nQuarn Defrag Boot Time Program"
    "\r\nDefragments the files Windows holds open while it runs\r\n";
constexpr const char kHint[] = "\n\nYou can press ESC key any time to exit...  ";
constexpr const char kDone[] = "\r\n\r\n---X------------DONE------------X---";

class BootRun : public quarn_test::BuiltDriveSuite<41> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(drive_->image.empty());
    const std::filesystem::path program = drive_->machine.dir() / "install" / "QuarnDefragBT";
    std::error_code code;
    std::filesystem::remove(program, code);
    std::filesystem::create_symlink(quarn_test::BuiltProgram("programs/boot_time/QuarnDefragBT"), program);
    SetValue(kSettings, u"Path", REG_SZ, Text(u"Q:\\"));
    SetValue(kSettings, u"WindowsDirectory", REG_SZ, Text(u"C:\\Windows"));
    std::filesystem::remove(drive_->machine.dir() / "log" / "power.log", code);
  }

  Output Program(const std::string& words) {
    return RunCommand("QUARN_MACHINE='" + drive_->machine.dir().string() + "' '" +
                      quarn_test::BuiltProgram("programs/boot_time/QuarnDefragBT").string() + "' " + words);
  }
  Output Boot(const std::string& words) {
    return RunCommand("QUARN_MACHINE='" + drive_->machine.dir().string() + "' '" +
                      quarn_test::BuiltProgram("tools/qmachine/qmachine").string() + "' boot " +
                      words);
  }
};

TEST_F(BootRun, TheScreenOfRunsThatEndEarly) {
  Output run = Program("");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, std::string(kBanner) + "\r\n Invalid Arguments\r\n" + kDone);
  run = Program("'Z:\\' 'C:\\'");
  EXPECT_EQ(run.output, std::string(kBanner) + kHint +
                          "\r\n\r\nEither invalid syntax or file not found or inaccessible. "
                          "Please refer help\r\nExiting...\r\n" +
                          kDone);
  // -AD in another case, or with a letter more, is no schedule run but a target.
  run = Program("-ad");
  EXPECT_NE(run.output.find("Either invalid syntax"), std::string::npos) << run.output;
  for (const quarn::MachineLogRecord& record : quarn::ReadMachineLog("power"))
    EXPECT_NE(record.call, "NtShutdownSystem");  // no after-action was asked for
}

// A one-shot analysis that asks for a halt: BootExecute gets its saved list
// back before the work starts, the report is written, and the halt is
// recorded; the machine stops there.
TEST_F(BootRun, AOneShotRequestRestoresBootExecuteAndHalts) {
  const std::vector<BYTE> saved = MultiStringBytes({u"autocheck autochk *"});
  SetValue(kSessionManager, u"BootExecuteBak", REG_MULTI_SZ, saved);
  SetValue(kSessionManager, u"BootExecute", REG_MULTI_SZ,
           MultiStringBytes({u"autocheck autochk *", u"autocheck QuarnDefragBT -s1 -ao -ml1 C:\\"}));
  const Output run = Boot("");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::string screen = run.output;
  EXPECT_NE(screen.find("autochk: C: the volume is sound\r\n"), std::string::npos) << screen;
  const std::string expected_start = std::string(kBanner) + kHint + "\r\n\r\n\r\nAnalyzing C:\\" +
                                     "\r\n\r\nAnalysis Report For C:\\\r\n\r\n Volume Size - ";
  EXPECT_NE(screen.find(expected_start), std::string::npos) << screen;
  const std::string expected_end = std::string("\r\n\r\nMaking Log For C:\\\r\n\r\n") + kDone +
                                   "qmachine boot: the machine halted\n";
  ASSERT_GE(screen.size(), expected_end.size());
  EXPECT_EQ(screen.substr(screen.size() - expected_end.size()), expected_end) << screen;
  std::vector<BYTE> now;
  ASSERT_TRUE(GetValue(kSessionManager, u"BootExecute", &now));
  EXPECT_EQ(now, saved);
  EXPECT_FALSE(GetValue(kSessionManager, u"BootExecuteBak", &now));
  const std::vector<quarn::MachineLogRecord> power = quarn::ReadMachineLog("power");
  ASSERT_FALSE(power.empty());
  EXPECT_EQ(power.back().call, "NtShutdownSystem");
  EXPECT_EQ(power.back().Field("action"), "ShutdownNoReboot");
  EXPECT_EQ(power.back().Field("result"), "accepted");
  EXPECT_TRUE(std::filesystem::exists(drive_->machine.dir() / "install" / "QuarnDefrag.html"));
}

// Words that fail to parse after -s1 chose the halt: no target runs, the
// list comes back, and the machine halts (the privilege is enabled right
// before the call, not only by a target's run).
TEST_F(BootRun, AnEarlyEndStillRestoresAndHalts) {
  const std::vector<BYTE> saved = MultiStringBytes({u"autocheck autochk *"});
  SetValue(kSessionManager, u"BootExecuteBak", REG_MULTI_SZ, saved);
  SetValue(kSessionManager, u"BootExecute", REG_MULTI_SZ,
           MultiStringBytes({u"autocheck QuarnDefragBT -s1 -x -fg C:\\"}));
  const Output run = Boot("");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find(std::string(kBanner) + "\r\n Invalid Arguments\r\n" + kDone),
            std::string::npos)
      << run.output;
  std::vector<BYTE> now;
  ASSERT_TRUE(GetValue(kSessionManager, u"BootExecute", &now));
  EXPECT_EQ(now, saved);
  const std::vector<quarn::MachineLogRecord> power = quarn::ReadMachineLog("power");
  ASSERT_FALSE(power.empty());
  EXPECT_EQ(power.back().Field("action"), "ShutdownNoReboot");
  EXPECT_EQ(power.back().Field("result"), "accepted");
}

// A defragmentation that asks for a restart, followed: the second start
// finds BootExecute as it was and only checks the disk; then a due schedule
// runs in the scheduled mode, is dated, and lets the start go on. Nothing is
// lost on the volume.
TEST_F(BootRun, ARestartRequestAndADueScheduleLoseNothing) {
  const quarn::ntfs_image::Manifest before = quarn_test::ManifestOf(drive_->image);
  const std::vector<BYTE> saved = MultiStringBytes({u"autocheck autochk *"});
  SetValue(kSessionManager, u"BootExecuteBak", REG_MULTI_SZ, saved);
  SetValue(kSessionManager, u"BootExecute", REG_MULTI_SZ,
           MultiStringBytes({u"autocheck QuarnDefragBT -s2 C:\\"}));
  Output run = Boot("--follow-restart");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("Analysis Report For C:\\ After Defragmentation"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("the machine restarts; starting it again"), std::string::npos);
  std::vector<BYTE> now;
  ASSERT_TRUE(GetValue(kSessionManager, u"BootExecute", &now));
  EXPECT_EQ(now, saved);
  EXPECT_TRUE(quarn_test::VolumeIsSound(drive_->image));
  EXPECT_TRUE(quarn_test::SameContent(before, quarn_test::ManifestOf(drive_->image)));

  const std::u16string schedule = std::u16string(kSettings) + u"\\AutoBTDefrag\\Every start";
  SetValue(schedule.c_str(), u"EveryBoot", REG_SZ, Text(u"1"));
  SetValue(schedule.c_str(), u"Drives", REG_SZ, Text(u"C:\\"));
  SetValue(schedule.c_str(), u"DoneDate", REG_SZ, Text(u"2000/01/01"));
  const std::vector<BYTE> standing = MultiStringBytes({u"autocheck QuarnDefragBT -AD"});
  SetValue(kSessionManager, u"BootExecute", REG_MULTI_SZ, standing);
  const size_t records = quarn::ReadMachineLog("power").size();
  run = Boot("");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("Analysis Report For C:\\\r\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(kDone), std::string::npos);
  ASSERT_TRUE(GetValue(kSessionManager, u"BootExecute", &now));
  EXPECT_EQ(now, standing);
  ASSERT_TRUE(GetValue(schedule.c_str(), u"DoneDate", &now));
  EXPECT_NE(now, Text(u"2000/01/01"));
  // The scheduled mode records no halt or restart.
  const std::vector<quarn::MachineLogRecord> power = quarn::ReadMachineLog("power");
  ASSERT_GE(power.size(), records);
  for (size_t i = records; i < power.size(); ++i) EXPECT_NE(power[i].call, "NtShutdownSystem");
  EXPECT_TRUE(quarn_test::VolumeIsSound(drive_->image));
  EXPECT_TRUE(quarn_test::SameContent(before, quarn_test::ManifestOf(drive_->image)));
}

// A run without an after-action (-s0) stays in BootExecute: it runs again at
// the next start, and the list saved before the request stays saved.
TEST_F(BootRun, ARunWithoutAnAfterActionHappensAtEveryStart) {
  const std::vector<BYTE> saved = MultiStringBytes({u"autocheck autochk *"});
  const std::vector<BYTE> request =
      MultiStringBytes({u"autocheck autochk /p \\??\\C:", u"autocheck QuarnDefragBT -s0c -ao -ml1 C:\\"});
  SetValue(kSessionManager, u"BootExecuteBak", REG_MULTI_SZ, saved);
  SetValue(kSessionManager, u"BootExecute", REG_MULTI_SZ, request);
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    const Output run = Boot("");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("autochk: C: the volume is sound\r\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\r\n\r\nAnalysis Report For C:\\\r\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(kDone), std::string::npos);
    std::vector<BYTE> now;
    ASSERT_TRUE(GetValue(kSessionManager, u"BootExecute", &now));
    EXPECT_EQ(now, request);
    ASSERT_TRUE(GetValue(kSessionManager, u"BootExecuteBak", &now));
    EXPECT_EQ(now, saved);
  }
  for (const quarn::MachineLogRecord& record : quarn::ReadMachineLog("power"))
    EXPECT_NE(record.call, "NtShutdownSystem");
}

// A target whose volume cannot be opened (a folder drive) is still
// reported, with zero figures, after the targets before it.
TEST_F(BootRun, ATargetWhoseVolumeDoesNotOpenIsReportedWithZeroFigures) {
  const Output run = Program("-ao -ml1 'C:\\' 'Q:\\'");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("\r\n\r\nMaking Log For C:\\\r\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\r\n\r\n\r\nAnalyzing Q:\\\r\n\r\nMaking Log For Q:\\\r\n"),
            std::string::npos)
      << run.output;
  const std::string report = ReportText(drive_->machine.dir());
  const size_t section = report.find("<a name='Q:\\'></a>");
  ASSERT_NE(section, std::string::npos) << report;
  EXPECT_NE(report.find("<a name='C:\\'></a>"), std::string::npos);
  EXPECT_NE(report.find("<tr><td>Total Files</td> <td> 0 </td></tr>", section), std::string::npos);
}

// A machine as qmachine init makes it: the Windows folder as it stores it,
// the programs it installs. The boot-time analysis finds the hives and shows
// the registry row with one figure on the screen and in the report.
class InitMadeMachine : public quarn_test::BuiltDriveSuite<43> {
 protected:
  Output Boot() {
    return RunCommand("QUARN_MACHINE='" + drive_->machine.dir().string() + "' '" +
                      quarn_test::BuiltProgram("tools/qmachine/qmachine").string() + "' boot");
  }
};

TEST_F(InitMadeMachine, TheRegistryRowIsTheSameOnTheScreenAndInTheReport) {
  const Output init = RunCommand("QUARN_MACHINE='" + drive_->machine.dir().string() + "' '" +
                                 quarn_test::BuiltProgram("tools/qmachine/qmachine").string() +
                                 "' init --force --drive 'C:=" + drive_->image + "'");
  ASSERT_EQ(init.exit_code, 0) << init.output;
  SetValue(kSessionManager, u"BootExecute", REG_MULTI_SZ,
           MultiStringBytes({u"autocheck QuarnDefragBT -s0 -ao -ml1 C:\\"}));
  const Output run = Boot();
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::string screen = NumberAfter(run.output, " Registry Fragments - ");
  ASSERT_FALSE(screen.empty()) << run.output;
  const std::string report =
      NumberAfter(ReportText(drive_->machine.dir()), "<tr><td>Registry Fragments</td> <td>");
  EXPECT_EQ(report, screen);
  // The hives of the drive are fragmented, the last of them too.
  EXPECT_GT(std::stoull(screen), 4u);
}

}  // namespace
