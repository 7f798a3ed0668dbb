// QuarnDefragS on a machine with a built C: and its clock running 300 times
// faster: installed and started with its switches, it runs a due interval
// schedule through the engine, publishes its status, and a stop in the
// middle of a run leaves the record idle and the volume sound; QuarnDC
// refuses while a run is in progress and goes once the service is idle.

#include <gtest/gtest.h>
#include <signal.h>

#include <windows.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "auto_defrag_status.h"
#include "command_run.h"
#include "kernel_object_names.h"
#include "quarn/process_ids.h"
#include "settings.h"
#include "temp_dir.h"
#include "test_machine.h"
#include "volume_fixture.h"

namespace {

constexpr char kIni[] = "[drives]\nC: = images/c.img\nQ: = install/\n[time]\nscale = 300\n";
constexpr char kBusyDiskIni[] =
    "[drives]\nC: = images/c.img\nQ: = install/\n[disk queue]\nC: = 1\n[time]\nscale = 300\n";

using Outcome = quarn_test::CommandOutcome;
using quarn_test::ShellQuoted;

Outcome RunProgram(const std::string& program, const std::string& words) {
  return quarn_test::RunCommandLine(ShellQuoted(program) + " " + words + " </dev/null");
}

// Waits up to two minutes of host time for the condition.
bool Eventually(const std::function<bool()>& condition) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < limit) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The values of an interval schedule on the given drives that runs no pass
// but the defragment pass.
std::vector<std::pair<const char16_t*, std::u16string>> IntervalRecord(const char16_t* every, bool atStartup,
                                                                       const std::u16string& drives) {
  return {{u"Regular", u"1"},       {u"Repeat", every[0] ? u"1" : u"0"}, {u"ADTime", every},
          {u"EveryStartup", atStartup ? u"1" : u"0"}, {u"FillGaps", u"0"}, {u"FreeSpace", u"0"},
          {u"OptimizeDir", u"0"},   {u"OptimizeSystem", u"0"},          {u"ExcludeFilesSize", u"0"},
          {u"ExcludeFiles", u"0"},  {u"DeleteFiles", u"0"},             {u"Drives", drives},
          {u"Enabled", u"1"}};
}

void WriteRecord(const char16_t* name, const std::vector<std::pair<const char16_t*, std::u16string>>& values) {
  std::u16string key = std::u16string(u"AutoDefrag\\") + name;
  for (const auto& [value, text] : values) WriteSetting(key.c_str(), value, text.c_str());
}

class ServiceProgram : public testing::Test {
 protected:
  void SetUp() override {
    image_ = quarn_test::BuildTestVolume(machine_.dir() / "images", "small", 3, {}, "c.img");
    ASSERT_FALSE(image_.empty());
    machine_.WriteIni(kIni);
    WriteSetting(u"", u"Path", u"Q:\\");
    WriteSetting(u"", u"WindowsDirectory", u"C:\\Windows\\");
    program_ = machine_.dir() / "install" / "QuarnDefragS.exe";
    std::filesystem::copy_file(quarn_test::BuiltProgram("programs/service/QuarnDefragS"), program_);
  }

  // Installs the service to start with the machine.
  void InstallAutomatic() {
    ASSERT_EQ(RunProgram(program_.string(), "-i").exit_code, 0);
    ASSERT_EQ(RunProgram(qmachine_, "sc config QuarnDefrag start= auto").exit_code, 0);
  }

  // Runs a qmachine command and expects it to succeed.
  void Qmachine(const std::string& words) {
    Outcome outcome = RunProgram(qmachine_, words);
    EXPECT_EQ(outcome.exit_code, 0) << "qmachine " << words << ": " << outcome.output;
  }

  void TearDown() override {
    // A service left running by a failed test is stopped, or killed.
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = manager ? OpenServiceW(manager, u"QuarnDefrag", SERVICE_ALL_ACCESS) : nullptr;
    if (service != nullptr) {
      SERVICE_STATUS_PROCESS status{};
      DWORD needed = 0;
      QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status), sizeof(status),
                           &needed);
      SERVICE_STATUS stopped;
      if (status.dwProcessId != 0 && !ControlService(service, SERVICE_CONTROL_STOP, &stopped))
        kill(quarn::LinuxProcessId(status.dwProcessId), SIGKILL);
      CloseServiceHandle(service);
    }
    if (manager != nullptr) CloseServiceHandle(manager);
  }

  DWORD ServiceState() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = OpenServiceW(manager, u"QuarnDefrag", SERVICE_QUERY_STATUS);
    SERVICE_STATUS status{};
    if (service != nullptr) QueryServiceStatus(service, &status);
    if (service != nullptr) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return service != nullptr ? status.dwCurrentState : 0;
  }

  std::string Report() {
    return quarn_test::ReadWholeFile(machine_.dir() / "install" / "QuarnDefrag.html");
  }

  quarn_test::TestMachine machine_;
  std::string image_;
  std::filesystem::path program_;
  std::string qmachine_ = quarn_test::BuiltProgram("tools/qmachine/qmachine").string();
};

// The report file is UTF-16LE: its text as bytes holds each character
// followed by a zero byte.
bool HoldsWide(const std::string& bytes, const std::string& text) {
  std::string wide;
  for (char c : text) {
    wide += c;
    wide += '\0';
  }
  return bytes.find(wide) != std::string::npos;
}

TEST_F(ServiceProgram, RunsADueScheduleShowsItsStatusAndStopsCleanlyMidRun) {
  quarn::ntfs_image::Manifest before = quarn_test::ManifestOf(image_);
  const std::string& qmachine = qmachine_;

  // Installed disabled: -r cannot start it, and says nothing.
  EXPECT_EQ(RunProgram(program_.string(), "-i").exit_code, 0);
  Outcome config = RunProgram(qmachine, "sc config QuarnDefrag");
  EXPECT_NE(config.output.find("START_TYPE         : 4   DISABLED"), std::string::npos) << config.output;
  EXPECT_NE(config.output.find("\"" + program_.string() + "\""), std::string::npos) << config.output;
  Outcome refused = RunProgram(program_.string(), "-R");
  EXPECT_EQ(refused.exit_code, 0);
  EXPECT_EQ(refused.output, "");
  EXPECT_EQ(ServiceState(), SERVICE_STOPPED);
  // Started without the manager, the program runs no service.
  EXPECT_EQ(RunProgram(program_.string(), "-x").exit_code, 0);

  ASSERT_EQ(RunProgram(qmachine, "sc config QuarnDefrag start= auto").exit_code, 0);
  EXPECT_EQ(RunProgram(program_.string(), "-r").exit_code, 0);
  ASSERT_TRUE(Eventually([&] { return ServiceState() == SERVICE_RUNNING; }));
  Outcome query = RunProgram(qmachine, "sc query QuarnDefrag");
  EXPECT_NE(query.output.find("STATE              : 4  RUNNING"), std::string::npos) << query.output;

  // The record, held open as the tray program holds it.
  HANDLE mapping = nullptr;
  ASSERT_TRUE(Eventually([&] { return (mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, kStatusMappingName)); }));
  auto* status = static_cast<const AutoDefragStatus*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 2060));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->idle, 1);
  EXPECT_EQ(std::u16string(status->statusText), u"Inactive...");

  // Every 30 minutes of the machine's time: a few host seconds.
  WriteRecord(u"Every30", {{u"Regular", u"1"}, {u"Repeat", u"1"}, {u"ADTime", u"30 Minutes"},
                             {u"EveryStartup", u"0"}, {u"FillGaps", u"1"}, {u"FreeSpace", u"0"},
                             {u"OptimizeDir", u"1"}, {u"OptimizeSystem", u"0"}, {u"ExcludeFilesSize", u"0"},
                             {u"ExcludeFiles", u"0"}, {u"DeleteFiles", u"0"}, {u"Drives", u"C: "},
                             {u"Enabled", u"1"}});
  ASSERT_TRUE(Eventually([&] { return HoldsWide(Report(), "- Automatic Defrag Report"); }));
  ASSERT_TRUE(Eventually([&] { return status->idle == 1 && status->running == 0; }));

  // The next run stalls on a disk that stays busy: stopped in the middle.
  machine_.WriteIni(kBusyDiskIni);
  ASSERT_TRUE(Eventually([&] { return status->idle == 0 && status->running == 1; }));
  Outcome busy = RunProgram(quarn_test::BuiltProgram("programs/console/QuarnDC").string(), "'C:\\' -ao");
  EXPECT_EQ(busy.output, "\nDefrag is already running.\n");

  Outcome stop = RunProgram(qmachine, "sc stop QuarnDefrag");
  EXPECT_EQ(stop.exit_code, 0) << stop.output;
  EXPECT_EQ(ServiceState(), SERVICE_STOPPED);
  EXPECT_EQ(status->idle, 1);
  EXPECT_EQ(status->running, 0);
  EXPECT_EQ(std::u16string(status->statusText), u"Inactive...");
  UnmapViewOfFile(status);
  CloseHandle(mapping);

  // The volume is free again once the service's process has ended.
  machine_.WriteIni(kIni);
  Outcome goes;
  ASSERT_TRUE(Eventually([&] {
    goes = RunProgram(quarn_test::BuiltProgram("programs/console/QuarnDC").string(), "'C:\\' -ao");
    return goes.output.find("Analysis Report For C:\\") != std::string::npos;
  })) << goes.output;
  EXPECT_TRUE(quarn_test::VolumeIsSound(image_));
  EXPECT_TRUE(quarn_test::SameContent(before, quarn_test::ManifestOf(image_)));

  EXPECT_EQ(RunProgram(program_.string(), "-u").exit_code, 0);
  EXPECT_EQ(ServiceState(), 0u);
}

// A start-up schedule runs once after each start of the machine: the
// service that the start brings up within five minutes of it runs the
// schedule, a later restart of the service does not, the next start does.
TEST_F(ServiceProgram, AStartupScheduleRunsOnceAfterEachStartOfTheMachine) {
  // Five minutes of the machine are 15 host seconds: time enough for the
  // service to come up, little enough to wait past.
  machine_.WriteIni("[drives]\nC: = images/c.img\nQ: = install/\n[time]\nscale = 20\n");
  InstallAutomatic();
  WriteRecord(u"AtStartup", IntervalRecord(u"", true, u"C: "));

  Qmachine("boot");
  ASSERT_TRUE(Eventually([&] { return HoldsWide(Report(), "- Automatic Defrag Report"); }));
  std::filesystem::remove(machine_.dir() / "install" / "QuarnDefrag.html");

  // A restart of the service once the machine has been up for five minutes.
  ASSERT_TRUE(Eventually([] { return GetTickCount64() >= 300000; }));
  Qmachine("sc stop QuarnDefrag");
  Qmachine("sc start QuarnDefrag");
  ASSERT_TRUE(Eventually([&] { return ServiceState() == SERVICE_RUNNING; }));
  const ULONGLONG restarted = GetTickCount64();
  // Its first scan comes at once and the worker looks at the queue every
  // five seconds: three minutes are plenty.
  ASSERT_TRUE(Eventually([&] { return GetTickCount64() >= restarted + 180000; }));
  EXPECT_FALSE(std::filesystem::exists(machine_.dir() / "install" / "QuarnDefrag.html"))
      << "a restart of the service is no start of the machine";

  Qmachine("sc stop QuarnDefrag");
  Qmachine("boot");
  EXPECT_LT(GetTickCount64(), 300000u) << "the machine's uptime counts from its start";
  EXPECT_TRUE(Eventually([&] { return HoldsWide(Report(), "- Automatic Defrag Report"); }));
}

// A Drives value too long for the service's buffer reads as empty: that
// schedule runs no drive, and one due with it still runs.
TEST_F(ServiceProgram, AnOverlongDrivesValueRunsNoDriveAndStarvesNoOtherSchedule) {
  ASSERT_FALSE(quarn_test::BuildTestVolume(machine_.dir() / "images", "small", 4, {}, "d.img").empty());
  machine_.WriteIni("[drives]\nC: = images/c.img\nD: = images/d.img\nQ: = install/\n[time]\nscale = 300\n");
  std::u16string manyDrives;
  while (manyDrives.size() < 1100) manyDrives += u"C: ";
  // Both due every 30 minutes; the one that sorts last is queued last and
  // served first.
  WriteRecord(u"A Short", IntervalRecord(u"30 Minutes", false, u"D: "));
  WriteRecord(u"B Long", IntervalRecord(u"30 Minutes", false, manyDrives));
  InstallAutomatic();
  Qmachine("sc start QuarnDefrag");

  ASSERT_TRUE(Eventually([&] { return HoldsWide(Report(), "Analysis Report For D:"); })) << "the short schedule ran";
  EXPECT_FALSE(HoldsWide(Report(), "Analysis Report For C:")) << "the long schedule ran no drive";
}

}  // namespace
