// The tray program with the real service on a built C: whose machine clock
// runs 300 times faster: an automatic run shows in the tray with the
// service's status text, Stop from the tray's menu ends that run while the
// service goes on, and the volume keeps every file's content.

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "wx_platform.h"

#include "close_channel.h"
#include "kernel_object_names.h"
#include "quarn/process_ids.h"
#include "registry_names.h"
#include "settings.h"
#include "test_machine.h"
#include "tray_dialog.h"
#include "tray_host.h"
#include "tray_test_support.h"
#include "volume_fixture.h"
#include "wx_session.h"

namespace {

constexpr char kIni[] = "[drives]\nC: = images/c.img\nQ: = install/\n[time]\nscale = 300\n";
// A disk that stays busy holds the run at its first wait for an idle disk.
constexpr char kBusyDiskIni[] =
    "[drives]\nC: = images/c.img\nQ: = install/\n[disk queue]\nC: = 1\n[time]\nscale = 300\n";

// Runs the program with its words; answers its exit code (-1 when it did not end normally).
int RunProgram(const std::filesystem::path& program, const std::string& words) {
  std::string command = "'" + program.string() + "' " + words + " </dev/null >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

DWORD ServiceProcess() {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = manager ? OpenServiceW(manager, u"QuarnDefrag", SERVICE_QUERY_STATUS) : nullptr;
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (service != nullptr)
    QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status), sizeof status,
                         &needed);
  if (service != nullptr) CloseServiceHandle(service);
  if (manager != nullptr) CloseServiceHandle(manager);
  return status.dwCurrentState == SERVICE_RUNNING ? status.dwProcessId : 0;
}

// Kills a service that a failed case left running.
struct KillServiceAtEnd {
  ~KillServiceAtEnd() {
    if (DWORD pid = ServiceProcess()) kill(quarn::LinuxProcessId(pid), SIGKILL);
  }
};

TEST(TrayWithService, StopFromTheTrayEndsTheServicesRunAndLosesNothing) {
  quarn_test::TestMachine machine;
  KillServiceAtEnd killService;
  std::string image = quarn_test::BuildTestVolume(machine.dir() / "images", "small", 3, {}, "c.img");
  ASSERT_FALSE(image.empty());
  machine.WriteIni(kIni);
  WriteSetting(u"", u"Path", u"Q:\\");
  WriteSetting(u"", u"WindowsDirectory", u"C:\\Windows\\");
  quarn::ntfs_image::Manifest before = quarn_test::ManifestOf(image);
  std::filesystem::path service = machine.dir() / "install" / "QuarnDefragS.exe";
  std::filesystem::copy_file(quarn_test::BuiltProgram("programs/service/QuarnDefragS"), service);
  std::filesystem::path qmachine = quarn_test::BuiltProgram("tools/qmachine/qmachine");

  quarn_test::WxSession wx;
  ASSERT_TRUE(wx.ok());
  tray_test::TrayHost tray;
  ASSERT_TRUE(tray.started());
  ASSERT_TRUE(wx.RunUntil([&] { return tray.Panel().width > 0; }, std::chrono::seconds(90)));
  const int emptyWidth = tray.Panel().width;

  // The tray program first, as at logon: it waits for the service's record.
  auto* window = new CQuarnADTDlg;
  window->SetOpenTries(1000, 100);
  window->OnInitDialog();
  WindowCloseChannel closeChannel(window, kDialogWindowClass, u"QuarnADT");

  ASSERT_EQ(RunProgram(service, "-i"), 0);
  ASSERT_EQ(RunProgram(qmachine, "sc config QuarnDefrag start= auto"), 0);
  ASSERT_EQ(RunProgram(service, "-r"), 0);
  ASSERT_TRUE(wx.RunUntil([] { return ServiceProcess() != 0; }, std::chrono::seconds(90)));

  // Every 30 minutes of the machine's time, on C:; its run is held on the busy disk.
  machine.WriteIni(kBusyDiskIni);
  for (auto [value, text] : {std::pair{u"Regular", u"1"}, {u"Repeat", u"1"}, {u"ADTime", u"30 Minutes"},
                             {u"EveryStartup", u"0"}, {u"FillGaps", u"1"}, {u"FreeSpace", u"0"},
                             {u"OptimizeDir", u"1"}, {u"OptimizeSystem", u"0"}, {u"ExcludeFilesSize", u"0"},
                             {u"ExcludeFiles", u"0"}, {u"DeleteFiles", u"0"}, {u"Drives", u"C: "},
                             {u"Enabled", u"1"}})
    WriteSetting(u"AutoDefrag\\Every30", value, text);

  ASSERT_TRUE(wx.RunUntil([&] { return window->model().iconAdded() && tray.Panel().width > emptyWidth; },
                          std::chrono::minutes(2)))
      << "no run showed in the tray";
  // The worker marks the run before it reads its entry and names its drive.
  EXPECT_TRUE(wx.RunUntil([&] { return window->model().tip().rfind(u"(C:) ", 0) == 0; },
                          std::chrono::seconds(90)))
      << "the tip never showed the run's drive";
  // Deleted once the run has its drive (deleted before, the run would find
  // no entry and run no drive): a turn of the interval queued meanwhile
  // (every six seconds of host time) then runs no drive and ends by itself,
  // while the run on the busy disk ends only when stopped.
  ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, (std::u16string(kSettingsKey) + u"AutoDefrag\\Every30").c_str()),
            ERROR_SUCCESS);
  SaveScreenArea(tray.Panel(), "tray-service-run");

  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, kStatusMappingName);
  ASSERT_NE(mapping, nullptr);
  auto* status = static_cast<const AutoDefragStatus*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 2060));
  ASSERT_NE(status, nullptr);
  ASSERT_TRUE(tray_test::UseTrayMenu(wx, tray.Panel(), "tray-service-menu", [] {}, {}, tray_test::MenuExit::kChooseStop));
  // The service's worker ends the run and says so, and the icon goes.
  bool ended = wx.RunUntil(
      [&] {
        return status->idle == 1 && status->running == 0 && std::u16string(status->statusText) == u"Inactive..." &&
               !window->model().iconAdded();
      },
      std::chrono::seconds(90));
  std::u16string text(status->statusText);
  EXPECT_TRUE(ended) << "idle " << status->idle << ", running " << status->running << ", text "
                     << std::string(text.begin(), text.end()) << ", icon " << window->model().iconAdded();
  machine.WriteIni(kIni);
  EXPECT_NE(ServiceProcess(), 0u) << "Stop ends the run, not the service";
  UnmapViewOfFile(status);
  CloseHandle(mapping);

  window->Close();
  EXPECT_TRUE(window->ended());
  window->Destroy();
  // The volume is free once the service's process has ended.
  const pid_t pid = quarn::LinuxProcessId(ServiceProcess());
  ASSERT_EQ(RunProgram(qmachine, "sc stop QuarnDefrag"), 0);
  const std::filesystem::path process = "/proc/" + std::to_string(pid);
  if (!wx.RunUntil([&] { return !std::filesystem::exists(process); }, std::chrono::seconds(90)))
    kill(pid, SIGKILL);
  EXPECT_TRUE(quarn_test::VolumeIsSound(image));
  EXPECT_TRUE(quarn_test::SameContent(before, quarn_test::ManifestOf(image)));
  RunProgram(service, "-u");
}

}  // namespace
