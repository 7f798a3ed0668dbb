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

#include "auto_defrag_status.h"
#include "command_run.h"
#include "kernel_object_names.h"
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

void WriteSchedule(const char16_t* name, std::initializer_list<std::pair<const char16_t*, const char16_t*>> values) {
  std::u16string key = std::u16string(u"AutoDefrag\\") + name;
  for (const auto& [value, text] : values) WriteSetting(key.c_str(), value, text);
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
    std::filesystem::copy_file(quarn_test::BuiltProgram("service/QuarnDefragS"), program_);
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
        kill(static_cast<pid_t>(status.dwProcessId), SIGKILL);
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
  std::string qmachine = quarn_test::BuiltProgram("tools/qmachine/qmachine").string();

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
  WriteSchedule(u"Every30", {{u"Regular", u"1"}, {u"Repeat", u"1"}, {u"ADTime", u"30 Minutes"},
                             {u"EveryStartup", u"0"}, {u"FillGaps", u"1"}, {u"FreeSpace", u"0"},
                             {u"OptimizeDir", u"1"}, {u"OptimizeSystem", u"0"}, {u"ExcludeFilesSize", u"0"},
                             {u"ExcludeFiles", u"0"}, {u"DeleteFiles", u"0"}, {u"Drives", u"C: "},
                             {u"Enabled", u"1"}});
  ASSERT_TRUE(Eventually([&] { return HoldsWide(Report(), "- Automatic Defrag Report"); }));
  ASSERT_TRUE(Eventually([&] { return status->idle == 1 && status->running == 0; }));

  // The next run stalls on a disk that stays busy: stopped in the middle.
  machine_.WriteIni(kBusyDiskIni);
  ASSERT_TRUE(Eventually([&] { return status->idle == 0 && status->running == 1; }));
  Outcome busy = RunProgram(quarn_test::BuiltProgram("console/QuarnDC").string(), "'C:\\' -ao");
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
    goes = RunProgram(quarn_test::BuiltProgram("console/QuarnDC").string(), "'C:\\' -ao");
    return goes.output.find("Analysis Report For C:\\") != std::string::npos;
  })) << goes.output;
  EXPECT_TRUE(quarn_test::VolumeIsSound(image_));
  EXPECT_TRUE(quarn_test::SameContent(before, quarn_test::ManifestOf(image_)));

  EXPECT_EQ(RunProgram(program_.string(), "-u").exit_code, 0);
  EXPECT_EQ(ServiceState(), 0u);
}

}  // namespace
