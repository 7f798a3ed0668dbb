// The tray program on a private X server. With a tray host: the icon shows
// while the record says a run is active, the right-click menu offers Stop
// without holding the status mutex, Stop ends the run, and a WM_CLOSE from
// another process ends the program. Without one: the built program still
// follows the record and ends on WM_CLOSE or quitTray.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "close_channel.h"
#include "temp_dir.h"
#include "test_machine.h"
#include "tray_dialog.h"
#include "tray_host.h"
#include "tray_test_support.h"
#include "wx_session.h"
#include "x_server.h"

extern char** environ;

namespace {

using tray_test::MenuExit;
using tray_test::SaveScreenArea;
using tray_test::ScreenArea;
using tray_test::ServiceRecord;
using tray_test::TrayHost;
using tray_test::UseTrayMenu;

// A child of this test program that closes the tray program's window as the
// main window program would: found by class and title, sent WM_CLOSE.
[[noreturn]] void CloseTrayRole() {
  HWND window = FindWindowW(kDialogWindowClass, u"QuarnADT");
  bool posted = window != nullptr && PostMessageW(window, WM_CLOSE, 0, 0);
  _exit(posted ? 0 : 3);
}

const bool role_checked = [] {
  const char* role = getenv("QUARN_TEST_TRAY_ROLE");
  if (role != nullptr && std::string(role) == "close-tray") CloseTrayRole();
  return true;
}();

// Starts program (argv[0] its path) with extra "NAME=value" variables.
pid_t Spawn(const std::string& program, const std::vector<std::string>& extra, const std::string& log) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  environment.insert(environment.end(), extra.begin(), extra.end());
  std::vector<char*> env;
  for (std::string& entry : environment) env.push_back(entry.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, env.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for the process's end up to limit; its waitpid status, or -1 when it
// still runs (it is killed then).
int WaitForEnd(pid_t pid, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// The tray program's window in this process with a tray host and the
// service's record, as each case with a tray needs them.
struct TrayWithHost {
  quarn_test::TestMachine machine;
  quarn_test::WxSession wx;
  TrayHost tray;
  int emptyWidth = 0;  // the panel's width without our icon
  ServiceRecord record;
  CQuarnADTDlg* window = nullptr;
  std::optional<WindowCloseChannel> closeChannel;

  // Fails the case (fatal) when any part is missing.
  void Start() {
    ASSERT_TRUE(wx.ok());
    ASSERT_TRUE(tray.started());
    ASSERT_TRUE(wx.RunUntil([&] { return tray.Panel().width > 0; }, std::chrono::seconds(20)));
    emptyWidth = tray.Panel().width;
    ASSERT_TRUE(record.ok());
    window = new CQuarnADTDlg;
    window->OnInitDialog();
    closeChannel.emplace(window, kDialogWindowClass, u"QuarnADT");
    ASSERT_NE(closeChannel->handle(), nullptr);
  }

  ~TrayWithHost() {
    if (window == nullptr) return;
    window->Destroy();
    wx.RunFor(std::chrono::milliseconds(50));
  }

  // Starts a run in the record and waits for its icon in the tray.
  void ShowRun(const std::u16string& text) {
    record.StartRun(text);
    ASSERT_TRUE(wx.RunUntil([&] { return window->model().iconAdded() && tray.Panel().width > emptyWidth; },
                            std::chrono::seconds(20)));
  }

  bool IconGone() { return !window->model().iconAdded() && tray.Panel().width == emptyWidth; }

  // Sends WM_CLOSE from another process of the machine, as the main window
  // closes the tray, and answers whether the window ended.
  bool CloseFromOutside() {
    pid_t closer = Spawn("/proc/self/exe", {"QUARN_TEST_TRAY_ROLE=close-tray"}, "/dev/null");
    EXPECT_GT(closer, 0);
    if (closer <= 0) return false;
    int status = WaitForEnd(closer, std::chrono::seconds(20));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return wx.RunUntil([&] { return window->ended(); }, std::chrono::seconds(10));
  }
};

TEST(TrayGui, ShowsTheRunInTheTrayAndStopsItFromTheMenu) {
  TrayWithHost t;
  ASSERT_NO_FATAL_FAILURE(t.Start());
  EXPECT_TRUE(wxTaskBarIcon::IsAvailable());

  t.wx.RunFor(std::chrono::milliseconds(300));
  EXPECT_FALSE(t.window->model().iconAdded());  // no run: no icon
  EXPECT_EQ(t.tray.Panel().width, t.emptyWidth);

  ASSERT_NO_FATAL_FAILURE(t.ShowRun(u"(C:) Defragmenting... 42%"));
  EXPECT_EQ(t.window->model().tip(), u"(C:) Defragmenting... 42%");
  t.record.SetText(u"(C:) Defragmenting... 43%");
  EXPECT_TRUE(t.wx.RunUntil([&] { return t.window->model().tip() == u"(C:) Defragmenting... 43%"; }));
  ScreenArea panel = t.tray.Panel();
  t.wx.RunFor(std::chrono::milliseconds(300));
  SaveScreenArea(panel, "tray-icon");

  // A right click on the icon, as a person would; the service goes on
  // publishing while the menu is open.
  bool freeWhileOpen = false;
  ASSERT_TRUE(UseTrayMenu(t.wx, panel, "tray-menu", [&] { freeWhileOpen = t.record.FreeForTheService(); }, {},
                          MenuExit::kChooseStop));
  EXPECT_TRUE(freeWhileOpen);
  EXPECT_TRUE(t.wx.RunUntil([&] { return t.record->idle == 1 && t.record->running == 0; }, std::chrono::seconds(10)))
      << "Stop was not chosen from the menu";
  EXPECT_TRUE(t.wx.RunUntil([&] { return t.IconGone(); }, std::chrono::seconds(10)));
  EXPECT_TRUE(t.CloseFromOutside());
}

// The run ends by itself while the menu is open; the menu is then left
// with Esc. The icon goes with the run, and the window still ends on
// WM_CLOSE.
TEST(TrayGui, AMenuOpenWhenTheRunEndsLeavesNoIconAndTheProgramStillCloses) {
  TrayWithHost t;
  ASSERT_NO_FATAL_FAILURE(t.Start());
  ASSERT_NO_FATAL_FAILURE(t.ShowRun(u"(C:) Filling Gaps... 100%"));
  auto endRun = [&] {
    WaitForSingleObject(t.record.mutex(), INFINITE);
    t.record.SetText(u"Inactive...");
    t.record->running = 0;
    t.record->idle = 1;
    ReleaseMutex(t.record.mutex());
  };
  ASSERT_TRUE(UseTrayMenu(t.wx, t.tray.Panel(), "tray-menu-run-ended", endRun, std::chrono::seconds(1),
                          MenuExit::kEscape));
  EXPECT_TRUE(t.wx.RunUntil([&] { return t.IconGone(); }, std::chrono::seconds(10)))
      << "the icon outlived the run";
  EXPECT_EQ(t.record->idle, 1) << "Esc chose nothing";
  EXPECT_TRUE(t.CloseFromOutside()) << "WM_CLOSE did not end the window";
}

// The built program without a tray host: each case starts it, lets it
// reach the state, and ends it.
TEST(TrayProgram, WithoutATrayHostItFollowsTheRecordAndEnds) {
  quarn_test::XServer server;
  ASSERT_FALSE(server.display().empty());
  std::filesystem::path program = quarn_test::BuiltProgram("programs/tray/QuarnADT");
  quarn_test::TempDir logs("quarn-tray-log");
  struct Case {
    const char* what;
    bool record;      // the service's record exists
    bool running;     // a run is active
    bool quitTray;    // the record asks the tray to end
  };
  const Case cases[] = {
      {"waiting for the service, closed by WM_CLOSE", false, false, false},
      {"following a run, closed by WM_CLOSE", true, true, false},
      {"ended by quitTray", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    quarn_test::TestMachine machine;
    std::optional<ServiceRecord> record;
    if (c.record) {
      record.emplace();
      ASSERT_TRUE(record->ok());
      if (c.running) record->StartRun(u"(C:) Analyzing...");
    }
    std::string log = (logs.path() / "tray.log").string();
    pid_t tray = Spawn(program.string(), {}, log);
    ASSERT_GT(tray, 0);
    HWND window = nullptr;
    for (int i = 0; i < 1000 && window == nullptr; ++i) {
      window = FindWindowW(kDialogWindowClass, u"QuarnADT");
      if (window == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(window, nullptr) << "the tray program did not register its window; see " << log;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    EXPECT_EQ(pid, static_cast<DWORD>(tray));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // a few ticks
    if (c.quitTray) {
      WaitForSingleObject(record->mutex(), INFINITE);
      (*record)->quitTray = 1;
      ReleaseMutex(record->mutex());
    } else {
      EXPECT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    }
    int status = WaitForEnd(tray, std::chrono::seconds(20));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "; see " << log;
    EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), 0u);
    if (record) {
      EXPECT_TRUE(record->FreeForTheService());
    }
  }
}

}  // namespace
