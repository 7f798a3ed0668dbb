// What the window asks of the machine: a boot-time request (BootExecute's
// bytes and the restart, recorded), the shutdown countdown after a Start run
// (its titles and the shutdown, recorded), and the report at a drive's section.
#include <gtest/gtest.h>

#include <set>

#include <wx/checkbox.h>
#include <wx/eventfilter.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/timer.h>
#include <wx/webview.h>

#include "boot_execute_list.h"
#include "control_ids.h"
#include "main_page.h"
#include "main_window.h"
#include "registry_names.h"
#include "report_page.h"
#include "session_manager.h"
#include "settings.h"
#include "window_fixture.h"

namespace {

std::vector<std::u16string> BootExecuteStrings(const WCHAR* value) {
  return SplitMultiString(quarn_test::ReadSessionManagerBytes(value));
}

// The Session Manager's list as Windows leaves it: its own disk check.
void InstallWindowsBootExecute() {
  quarn_test::WriteSessionManagerBytes(kValueBootExecute, JoinMultiString({u"autocheck autochk *"}));
}

// Runs a function before every posted call (CallAfter) the program runs:
// the countdown changes the title through those.
class TitleFilter : public wxEventFilter {
 public:
  explicit TitleFilter(std::function<void()> before) : before_(std::move(before)) {}
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_ASYNC_METHOD_CALL) before_();
    return Event_Skip;
  }

 private:
  std::function<void()> before_;
};

}  // namespace

class RequestsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    InstallWindowsBootExecute();
  }
};

TEST_F(RequestsTest, FullCheckBootRequestWritesBootExecuteAndRestarts) {
  WriteSetting(u"", u"FirstTime", u"");
  wx_.SaveScreenshot(window_, "main-window-before-boot-request");
  wxCommandEvent command(wxEVT_MENU, kIdBootFullCheckRestart);
  main()->ProcessWindowEvent(command);
  ASSERT_EQ(boxes_.size(), 1u) << "only the restart question";
  EXPECT_EQ(boxes_[0].type, MB_OKCANCEL | MB_ICONINFORMATION);
  EXPECT_EQ(BootExecuteStrings(kValueBootExecute),
            (std::vector<std::u16string>{u"autocheck autochk /r \\??\\C:",
                                         u"autocheck QuarnDefragBT -fg -s2 C:"}));
  EXPECT_EQ(BootExecuteStrings(kValueBootExecuteBackup), (std::vector<std::u16string>{u"autocheck autochk *"}));
  WCHAR firstTime[16];
  ReadSetting(u"", u"FirstTime", firstTime, 16, u"");
  EXPECT_EQ(std::u16string(firstTime), u"1");
  std::string power = MachineLog("power");
  EXPECT_NE(power.find("names=EWX_REBOOT "), std::string::npos) << power;
  EXPECT_EQ(power.find("EWX_FORCE"), std::string::npos) << "the window's restart may be vetoed";
  EXPECT_TRUE(wx_.RunUntil([] { return CQuarnDefragDlg::Current() == nullptr; }))
      << "the program ends after the request";
}

TEST_F(RequestsTest, DeclinedRestartWritesNothing) {
  boxAnswer_ = IDCANCEL;
  wxCommandEvent command(wxEVT_MENU, kIdBootShutdown);
  main()->ProcessWindowEvent(command);
  EXPECT_EQ(BootExecuteStrings(kValueBootExecute), (std::vector<std::u16string>{u"autocheck autochk *"}));
  EXPECT_TRUE(BootExecuteStrings(kValueBootExecuteBackup).empty());
  EXPECT_EQ(MachineLog("power").find("ExitWindowsEx"), std::string::npos);
  EXPECT_NE(CQuarnDefragDlg::Current(), nullptr);
}

TEST_F(RequestsTest, CountdownAfterStartShutsTheMachineDown) {
  auto* box = static_cast<wxCheckBox*>(window_->FindWindow(kIdShutdownWhenDone));
  box->SetValue(true);
  wxCommandEvent tick(wxEVT_CHECKBOX, kIdShutdownWhenDone);
  tick.SetEventObject(box);
  main()->ProcessWindowEvent(tick);

  // The dialog runs its own modal loop: a timer watches it from inside, and
  // an event filter notes its title before every posted call, so that a
  // title is seen even when a busy window thread runs two changes back to back.
  std::vector<std::string> titles;
  auto noteTitle = [&titles] {
    wxWindow* dialog = wxWindow::FindWindowById(169);
    if (dialog == nullptr) return;
    std::string title = static_cast<wxTopLevelWindow*>(dialog)->GetTitle().utf8_str().data();
    if (titles.empty() || titles.back() != title) titles.push_back(title);
  };
  TitleFilter filter(noteTitle);
  wxEvtHandler::AddFilter(&filter);
  bool pictured = false;
  wxTimer watcher;
  watcher.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    wxWindow* dialog = wxWindow::FindWindowById(169);
    if (dialog == nullptr) return;
    noteTitle();
    if (!pictured && titles.size() == 2) {
      pictured = true;
      wx_.SaveScreenshot(dialog, "shutdown-countdown");
    }
    if (MachineLog("power").find("ExitWindowsEx") != std::string::npos) {
      wxCommandEvent close(wxEVT_BUTTON, wxID_OK);
      dialog->ProcessWindowEvent(close);
    }
  });
  watcher.Start(100);
  Press(kIdStart);
  ASSERT_TRUE(wx_.RunUntil([this] { return MachineLog("power").find("ExitWindowsEx") != std::string::npos; },
                           std::chrono::seconds(150)));
  ASSERT_TRUE(WaitForIdle());
  watcher.Stop();
  wxEvtHandler::RemoveFilter(&filter);
  ASSERT_GE(titles.size(), 15u);
  for (int i = 0; i < 15; ++i)
    EXPECT_EQ(titles[i], "Computer will shutdown in " + std::to_string(15 - i) + " seconds");
  std::string power = MachineLog("power");
  EXPECT_NE(power.find("names=EWX_SHUTDOWN "), std::string::npos) << power;
  EXPECT_EQ(power.find("EWX_FORCE"), std::string::npos);
}

TEST_F(RequestsTest, ReportPageOpensAtTheDriveSection) {
  Press(kIdAnalyze);
  ASSERT_TRUE(WaitForIdle());
  wxWebView* browser = main()->reportPage()->browser();
  bool loaded = false;
  browser->Bind(wxEVT_WEBVIEW_LOADED, [&](wxWebViewEvent& event) {
    if (event.GetURL().Contains("#C:")) loaded = true;
    event.Skip();
  });
  wxListCtrl* list = main()->driveList();
  list->SetItemState(0, 0, wxLIST_STATE_SELECTED);
  list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  EXPECT_TRUE(main()->reportPage()->LastAddress().EndsWith("/install/QuarnDefrag.html#C:"))
      << main()->reportPage()->LastAddress().utf8_str().data();
  static_cast<wxNotebook*>(window_->FindWindow(kIdSubTab))->SetSelection(1);
  EXPECT_TRUE(wx_.RunUntil([&] { return loaded; }, std::chrono::seconds(60)));
  EXPECT_TRUE(browser->GetCurrentURL().Contains("#C:")) << browser->GetCurrentURL().utf8_str().data();
  wx_.SaveScreenshot(window_, "report-page-at-drive");
  // The report is not handed to the shell (which the schedules' start-up
  // apply does use, for the service's "-k").
  EXPECT_EQ(MachineLog("shell").find("QuarnDefrag.html"), std::string::npos) << MachineLog("shell");
}
