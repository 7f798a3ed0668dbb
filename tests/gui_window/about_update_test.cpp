// The About page's update check against a server on the loopback interface:
// the window lives on while the server keeps it waiting, and the answers
// reach the user in the order of the checks.
#include <gtest/gtest.h>

#include <wx/notebook.h>

#include "about_page.h"
#include "control_ids.h"
#include "loopback_http_server.h"
#include "main_window.h"
#include "settings.h"
#include "utf16_text.h"
#include "window_fixture.h"

// Fixture for the About page's update check: it marks the machine as connected, opens the About
// tab and points the UpdateSite setting at a loopback server.
class AboutUpdateTest : public WindowTest {
 protected:
  AboutUpdateTest() { moreDrives_ = "\n[network]\nconnected = yes\n"; }
  void SetUp() override {
    WindowTest::SetUp();
    // Tab 3 is the About page, so the page is in sight when the first test counts its paints.
    window_->tabs()->SetSelection(3);
  }
  CAboutDialog* page() const { return window_->aboutPage(); }
  void PointAt(const quarn_test::LoopbackHttpServer& server) {
    // The empty subkey names the top settings key, and the check reads the site from there.
    WriteSetting(u"", u"UpdateSite", Utf16FromUtf8(server.Site()).c_str());
  }
};

TEST_F(AboutUpdateTest, TheWindowRepaintsAndClosesWhileTheUpdateServerHangs) {
  // Holding() turns true once this server has the request and keeps it unanswered, which is the
  // state the rest of the test works in.
  quarn_test::LoopbackHttpServer silent("", true);
  PointAt(silent);
  int paints = 0;
  page()->Bind(wxEVT_PAINT, [&paints](wxPaintEvent& event) {
    ++paints;
    event.Skip();
  });
  page()->CheckForUpdate();
  ASSERT_TRUE(wx_.RunUntil([&] { return silent.Holding(); }, std::chrono::seconds(10)));
  EXPECT_FALSE(page()->FindWindow(kIdCheckUpdate)->IsEnabled()) << "one check at a time";
  // Counting starts from zero, so only paints after the Refresh count; the wait also ends if the
  // server lets go, and the next check tells that case apart.
  paints = 0;
  page()->Refresh();
  EXPECT_TRUE(wx_.RunUntil([&] { return paints > 0 || !silent.Holding(); }, std::chrono::seconds(10)));
  EXPECT_GT(paints, 0);
  EXPECT_TRUE(silent.Holding()) << "the window waited for the server";
  wx_.SaveScreenshot(window_, "about-page-update-check-waiting");
  window_->Close();
  // The window must close while the check still waits; Current() going to null shows it did.
  EXPECT_TRUE(wx_.RunUntil([] { return CQuarnDefragDlg::Current() == nullptr; }, std::chrono::seconds(5)));
  EXPECT_TRUE(boxes_.empty()) << "an abandoned check tells nothing";
}

TEST_F(AboutUpdateTest, AnswersAreJudgedByTheirExactText) {
  struct Case {
    std::string body;
    UINT type;
    const char* says;
  } cases[] = {
      {"7.7", MB_ICONINFORMATION, "latest version"},
      {"7.7\n", MB_YESNO | MB_ICONINFORMATION, "newer version"},
      {"", MB_YESNO | MB_ICONINFORMATION, "newer version"},
  };
  // Only the exact body "7.7" is the latest version; "7.7\n" and an empty body differ from it, so
  // each one offers a newer version with Yes and No.
  for (const Case& c : cases) {
    quarn_test::LoopbackHttpServer server(quarn_test::HttpReply(200, c.body));
    PointAt(server);
    boxes_.clear();
    // Each box is answered No, which declines the offer and lets the loop go on to the next case.
    boxAnswer_ = IDNO;
    page()->CheckForUpdate();
    ASSERT_TRUE(wx_.RunUntil([&] { return !boxes_.empty(); }, std::chrono::seconds(20))) << c.body;
    EXPECT_EQ(boxes_[0].type, c.type) << c.body;
    EXPECT_NE(Utf8FromUtf16(boxes_[0].text).find(c.says), std::string::npos) << Utf8FromUtf16(boxes_[0].text);
    EXPECT_TRUE(page()->FindWindow(kIdCheckUpdate)->IsEnabled());
  }
  // The fourth check only asks for a restart, and nothing is asked of the server.
  boxes_.clear();
  page()->CheckForUpdate();
  // No loop is run here: the box is already there when CheckForUpdate returns.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(Utf8FromUtf16(boxes_[0].text).find("start Quarn Defrag again"), std::string::npos);
}

class OfflineAboutTest : public AboutUpdateTest {
 protected:
  OfflineAboutTest() { moreDrives_ = "\n[network]\nconnected = no\n"; }
};

TEST_F(OfflineAboutTest, WithoutAConnectionTheServerIsNotAsked) {
  quarn_test::LoopbackHttpServer server(quarn_test::HttpReply(200, "7.7"));
  PointAt(server);
  page()->CheckForUpdate();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(Utf8FromUtf16(boxes_[0].text).find("not connected"), std::string::npos);
  // The 300 ms gives any request time to reach the server, so an empty Request() shows that none
  // was sent.
  wx_.RunFor(std::chrono::milliseconds(300));
  EXPECT_FALSE(server.Holding());
  EXPECT_EQ(server.Request(), "");
}
