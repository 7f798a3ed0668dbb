// The ways into the help and the links: the help icon and F1 open the help
// file of the install folder, the shadow-copy link its topic through the help
// viewer with the help file's full path, the About page's link the support
// mailbox. The machine is record-only: the shell log shows what each opened.
#include <gtest/gtest.h>

#include <wx/notebook.h>

#include "quarn/machine_log.h"
#include "about_page.h"
#include "help_icon.h"
#include "hyperlink.h"
#include "main_page.h"
#include "main_window.h"
#include "window_fixture.h"

namespace {

// The last ShellExecute call the machine recorded.
quarn::MachineLogRecord LastShellCall() {
  std::vector<quarn::MachineLogRecord> records = quarn::ReadMachineLog("shell");
  return records.empty() ? quarn::MachineLogRecord{} : records.back();
}

}  // namespace

class HelpTest : public WindowTest {};

TEST_F(HelpTest, IconF1AndLinksOpenTheHelpAndTheSupportAddress) {
  const std::string install = (drive_.machine.dir() / "install").string();
  wx_.RunFor(std::chrono::milliseconds(300));
  wx_.SaveScreenshot(window_, "main-window-help-icon");

  struct Case {
    const char* how;
    std::function<void()> act;
    const char* file;
    const char* parameters;
    std::string opens;
  } cases[] = {
      {"help icon",
       [this] {
         wxMouseEvent down(wxEVT_LEFT_DOWN);
         down.SetEventObject(window_->helpIcon());
         window_->helpIcon()->GetEventHandler()->ProcessEvent(down);
       },
       "Q:\\QuarnDefrag.chm", "", install + "/QuarnDefrag.chm"},
      {"F1",
       [this] {
         wxKeyEvent key(wxEVT_CHAR_HOOK);
         key.m_keyCode = WXK_F1;
         key.SetEventObject(window_);
         window_->GetEventHandler()->ProcessEvent(key);
       },
       "Q:\\QuarnDefrag.chm", "", install + "/QuarnDefrag.chm"},
      {"shadow-copy link",
       [this] {
         wxMouseEvent up(wxEVT_LEFT_UP);
         up.SetEventObject(main()->shadowCopyLink());
         main()->shadowCopyLink()->GetEventHandler()->ProcessEvent(up);
       },
       "hh.exe", "Q:\\QuarnDefrag.chm::/VSSCompatibility.html",
       install + "/QuarnDefrag.chm/VSSCompatibility.html"},
      {"support link",
       [this] {
         CAboutDialog* about = nullptr;
         for (wxWindow* child : window_->tabs()->GetChildren())
           if (auto* page = dynamic_cast<CAboutDialog*>(child)) about = page;
         ASSERT_NE(about, nullptr);
         wxMouseEvent up(wxEVT_LEFT_UP);
         up.SetEventObject(about->supportLink());
         about->supportLink()->GetEventHandler()->ProcessEvent(up);
       },
       "mailto:support@quarnsoftware.com", "", "mailto:support@quarnsoftware.com"},
  };
  for (size_t tab = 0; tab < window_->tabs()->GetPageCount(); ++tab)
    if (dynamic_cast<CAboutDialog*>(window_->tabs()->GetPage(tab)) != nullptr) window_->tabs()->SetSelection(tab);
  wx_.SaveScreenshot(window_, "about-page");
  window_->tabs()->SetSelection(0);
  for (const Case& c : cases) {
    const size_t before = quarn::ReadMachineLog("shell").size();
    c.act();
    ASSERT_EQ(quarn::ReadMachineLog("shell").size(), before + 1) << c.how;
    quarn::MachineLogRecord call = LastShellCall();
    EXPECT_EQ(call.Field("file"), c.file) << c.how;
    EXPECT_EQ(call.Field("parameters"), c.parameters) << c.how;
    EXPECT_EQ(call.Field("show"), "5") << c.how;
    EXPECT_EQ(call.Field("opens"), c.opens) << c.how;
  }
}
