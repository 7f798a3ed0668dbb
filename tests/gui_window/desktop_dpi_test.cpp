// The layout follows the desktop's resolution (the Xft.dpi a desktop sets,
// as the toolkit reports it), as the fonts do: at 96 and at 120 DPI the
// window's size, its pages and their controls scale together, and every
// control of the Main page's button row stays inside the window.
#include <gtest/gtest.h>

#include <string>

#include <wx/notebook.h>

#include "control_ids.h"
#include "main_page.h"
#include "main_window.h"
#include "screen_scaler.h"
#include "window_fixture.h"

namespace {

// Checks the window laid out at dpi and saves pictures of its pages.
void CheckLayoutAt(int dpi, CQuarnDefragDlg* window, quarn_test::WxSession& wx) {
  EXPECT_EQ(ScreenScaler().scaleX(96), dpi) << "the layout does not follow the desktop";
  EXPECT_EQ(ScreenScaler().scaleY(96), dpi);
  EXPECT_GE(window->GetSize().x, 880 * dpi / 96);
  EXPECT_GE(window->GetSize().y, 600 * dpi / 96);
  wx.RunFor(std::chrono::milliseconds(300));
  wxWindow* page = window->tabs()->GetPage(0);
  const wxRect inside(wxPoint(0, 0), page->GetClientSize());
  for (int id : {kIdLowPriority, kIdShutdownWhenDone, kIdAnalyze, kIdStart, kIdBootTime, kIdStop}) {
    wxWindow* control = page->FindWindow(id);
    ASSERT_NE(control, nullptr) << id;
    EXPECT_TRUE(inside.Contains(control->GetRect())) << "control " << id << " leaves the page at " << dpi << " DPI";
  }
  const std::string at = std::to_string(dpi) + "dpi";
  wx.SaveScreenshot(window, "main-window-" + at);
  const char* names[] = {"main", "additional-operations", "scheduler", "about"};
  for (size_t tab = 1; tab < window->tabs()->GetPageCount(); ++tab) {
    window->tabs()->SetSelection(tab);
    wx.RunFor(std::chrono::milliseconds(300));
    wx.SaveScreenshot(window, std::string("page-") + names[tab] + "-" + at);
  }
}

}  // namespace

class DesktopAt96Test : public WindowTest {
 protected:
  DesktopAt96Test() : WindowTest("fragmented", 7, 96) {}
};

class DesktopAt120Test : public WindowTest {
 protected:
  DesktopAt120Test() : WindowTest("fragmented", 7, 120) {}
};

TEST_F(DesktopAt96Test, LayoutIsAt96) { CheckLayoutAt(96, window_, wx_); }

TEST_F(DesktopAt120Test, LayoutScalesWithTheDesktop) { CheckLayoutAt(120, window_, wx_); }
