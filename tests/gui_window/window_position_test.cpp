// Where the main window opens from its stored Position on the test's
// 1280 x 1024 screen, and what it stores when it closes.
#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "command_run.h"
#include "main_window.h"
#include "registry_names.h"
#include "screen_scaler.h"
#include "settings.h"
#include "utf16_text.h"
#include "window_fixture.h"

class WindowPositionTest : public WindowTest {
 protected:
  // Closes the window and makes it again with Position holding stored
  // (none when empty), not yet shown.
  void Remake(const std::u16string& stored) {
    CloseWindow();
    WriteSetting(kSubkeyNone, kValuePosition, stored.c_str());
    window_ = new CQuarnDefragDlg();
    window_->OnInitDialog();
  }
  // Closes the window and opens it again with Position holding stored.
  void Reopen(const std::u16string& stored) {
    Remake(stored);
    window_->Show();
    wx_.RunFor(std::chrono::milliseconds(300));
  }
  void CloseWindow() {
    if (CQuarnDefragDlg::Current() == nullptr) return;
    window_->Close();
    ASSERT_TRUE(wx_.RunUntil([] { return CQuarnDefragDlg::Current() == nullptr; }, std::chrono::seconds(30)));
  }
  std::string Stored() const {
    WCHAR value[1024];
    ReadSetting(kSubkeyNone, kValuePosition, value, 1024, u"");
    return Utf8FromUtf16(value);
  }
};

TEST_F(WindowPositionTest, TheStoredPlaceIsAppliedAndKeptOnTheScreen) {
  const wxRect screen(0, 0, 1280, 1024);
  struct Case {
    std::u16string stored;
    bool exact;  // else: anywhere whole on the screen
    int x, y;
  } cases[] = {
      {u"300 200", true, 300, 200},
      {u"0 0", true, 0, 0},
      {u"-5 40", true, -5, 40},
      {u"damaged", true, 0, 0},  // no numbers: the top left corner
      {u"5000 4000", false, 0, 0},
      {u"-3000 -3000", false, 0, 0},
  };
  for (const Case& c : cases) {
    Reopen(c.stored);
    const wxRect place = window_->GetScreenRect();
    if (c.exact) {
      EXPECT_EQ(place.GetPosition(), wxPoint(c.x, c.y)) << Utf8FromUtf16(c.stored);
    } else {
      EXPECT_TRUE(screen.Contains(place)) << Utf8FromUtf16(c.stored) << " opens at " << place.x << "," << place.y;
    }
    if (!c.exact) wx_.SaveScreenshot(window_, "main-window-brought-on-screen");
    CloseWindow();
    EXPECT_EQ(Stored(), std::to_string(place.x) + " " + std::to_string(place.y)) << "the place it closed at";
  }
}

// A window manager may map the window at a pixel or two before giving it its
// size; its children are then placed with empty sizes, without the
// toolkit's critical message about a negative width (which fails the test).
TEST_F(WindowPositionTest, ATinyClientPlacesTheChildrenWithoutComplaint) {
  window_->SetMinSize(wxDefaultSize);
  window_->SetSize(2, 2);
  wx_.RunFor(std::chrono::milliseconds(300));
  EXPECT_LT(window_->GetClientSize().x, 20) << "the window kept a size wide enough for the margins";
  window_->SetSize(880, 600);
  wx_.RunFor(std::chrono::milliseconds(300));
  CloseWindow();
}

// A window manager places a new window by the size of its native window
// when it is first mapped. That native window must exist at the window's
// full size before the window is shown: made at the first Show instead, it
// is a pixel or two wide when mapped, and the manager centres its corner,
// leaving the window half off the screen.
TEST_F(WindowPositionTest, TheNativeWindowHasItsFullSizeBeforeTheWindowIsShown) {
  for (const std::u16string stored : {u"", u"300 200"}) {
    Remake(stored);
    ASSERT_FALSE(window_->IsShown());
    GtkWidget* shell = static_cast<GtkWidget*>(window_->GetHandle());
    ASSERT_TRUE(gtk_widget_get_realized(shell)) << "no native window before the show, Position '"
                                                << Utf8FromUtf16(stored) << "'";
    GdkWindow* native = gtk_widget_get_window(shell);
    EXPECT_EQ(gdk_window_get_width(native), scaleX(880)) << Utf8FromUtf16(stored);
    EXPECT_EQ(gdk_window_get_height(native), scaleY(600)) << Utf8FromUtf16(stored);
    window_->Show();
    wx_.RunFor(std::chrono::milliseconds(300));
    wx_.SaveScreenshot(window_, "main-window-first-shown");
  }
  CloseWindow();
}

// A window manager places a window wherever it likes unless the window's
// size hints say that the program chose its place (the place itself is the
// native window's); a stored place, the top left corner too, must be chosen
// so, and an unstored one left to the manager.
TEST_F(WindowPositionTest, AStoredPlaceIsChosenForTheWindowManager) {
  const struct {
    std::u16string stored;
    bool chosen;
  } cases[] = {{u"", false}, {u"300 200", true}, {u"0 0", true}, {u"damaged", true}};
  for (const auto& c : cases) {
    Reopen(c.stored);
    GtkWidget* shell = static_cast<GtkWidget*>(window_->GetHandle());
    const unsigned long id = GDK_WINDOW_XID(gtk_widget_get_window(shell));
    const quarn_test::CommandOutcome hints = quarn_test::RunCommandLine(
        "xprop -display " + wx_.display() + " -id " + std::to_string(id) + " WM_NORMAL_HINTS");
    ASSERT_EQ(hints.exit_code, 0) << hints.output;
    const bool chosen = hints.output.find("specified location") != std::string::npos;
    EXPECT_EQ(chosen, c.chosen) << "Position '" << Utf8FromUtf16(c.stored) << "': " << hints.output;
  }
  CloseWindow();
}
