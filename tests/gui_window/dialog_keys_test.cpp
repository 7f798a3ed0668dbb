// The keys and the close box of the window's small dialogs, given to them
// as the toolkit gets them from the X server: Esc and the close box stop
// the shutdown countdown as its button does, and Enter presses the default
// button wherever the focus is.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <fstream>

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include "delete_warning.h"
#include "main_window.h"
#include "registry_names.h"
#include "resize_notice.h"
#include "settings.h"
#include "shutdown_dialog.h"
#include "window_fixture.h"

namespace {

enum class Way { kButton, kEscape, kCloseBox, kEnter };

const char* Name(Way way) {
  switch (way) {
    case Way::kButton: return "the button";
    case Way::kEscape: return "Esc";
    case Way::kCloseBox: return "the close box";
    case Way::kEnter: return "Enter";
  }
  return "";
}

}  // namespace

class DialogKeysTest : public WindowTest {
 protected:
  DialogKeysTest() {
    // The countdown's seconds pass twenty times faster.
    moreDrives_ = "\n[time]\nscale = 20\n";
  }

  // Shows a modal dialog through show() and runs act on it once it is up.
  // A dialog still up two seconds after act is ended, and the test fails.
  // Answers whether act closed it.
  bool ShowAndAct(int id, const std::function<void()>& show, const std::function<void(wxDialog*)>& act) {
    bool acted = false, stuck = false;
    wxTimer giveUp;
    giveUp.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (auto* dialog = static_cast<wxDialog*>(wxWindow::FindWindowById(id)); dialog && dialog->IsModal()) {
        stuck = true;
        dialog->EndModal(wxID_ABORT);
      }
    });
    WhenShown(id, [&](wxWindow* dialog) {
      acted = true;
      act(static_cast<wxDialog*>(dialog));
      giveUp.StartOnce(2000);
    });
    show();
    giveUp.Stop();
    EXPECT_TRUE(acted);
    return acted && !stuck;
  }
};

TEST_F(DialogKeysTest, EscTheCloseBoxAndTheButtonEachStopTheShutdownCountdown) {
  for (Way way : {Way::kEscape, Way::kCloseBox, Way::kButton, Way::kEnter}) {
    bool closed = ShowAndAct(169, [this] { ShowShutdownCountdown(window_); }, [way](wxDialog* dialog) {
      switch (way) {
        case Way::kButton: WindowTest::PostClick(dialog, wxID_OK); break;
        case Way::kEscape: WindowTest::PressKey(dialog, GDK_KEY_Escape); break;
        case Way::kCloseBox: WindowTest::PressCloseBox(dialog); break;
        case Way::kEnter: WindowTest::PressKey(dialog, GDK_KEY_Return); break;
      }
    });
    EXPECT_TRUE(closed) << Name(way) << " leaves the countdown on screen";
  }
  // Thirty of the machine's seconds: well past the end of every countdown.
  wx_.RunFor(std::chrono::milliseconds(1500));
  EXPECT_EQ(MachineLog("power").find("ExitWindowsEx"), std::string::npos) << MachineLog("power");
}

TEST_F(DialogKeysTest, EnterPressesTheDefaultButtonOfTheNoticeAndTheConfirmation) {
  WriteSetting(kSubkeyNone, kValueResizeInfo, u"");
  auto resizeInfo = [] {
    WCHAR value[100];
    ReadSetting(kSubkeyNone, kValueResizeInfo, value, 100, u"");
    return std::u16string(value);
  };
  // The box has the focus, unticked: Enter is OK and leaves it unticked.
  wxCheckBox* box = nullptr;
  EXPECT_TRUE(ShowAndAct(174, [this] { ShowResizeNotice(window_); }, [&box](wxDialog* dialog) {
    box = static_cast<wxCheckBox*>(dialog->FindWindow(1080));
    box->SetFocus();
    WindowTest::PressKey(dialog, GDK_KEY_Return);
  })) << "Enter does not close the notice";
  EXPECT_EQ(resizeInfo(), u"") << "Enter ticked the box";

  // Ticked by the user, Esc ends the notice without storing the box.
  EXPECT_TRUE(ShowAndAct(174, [this] { ShowResizeNotice(window_); }, [](wxDialog* dialog) {
    static_cast<wxCheckBox*>(dialog->FindWindow(1080))->SetValue(true);
    WindowTest::PressKey(dialog, GDK_KEY_Escape);
  }));
  EXPECT_EQ(resizeInfo(), u"");

  // Ticked, Enter is OK and stores it.
  EXPECT_TRUE(ShowAndAct(174, [this] { ShowResizeNotice(window_); }, [this](wxDialog* dialog) {
    auto* tick = static_cast<wxCheckBox*>(dialog->FindWindow(1080));
    tick->SetValue(true);
    tick->SetFocus();
    wx_.SaveScreenshot(dialog, "resize-notice");
    WindowTest::PressKey(dialog, GDK_KEY_Return);
  }));
  EXPECT_EQ(resizeInfo(), u"0");

  // The deletion confirmation, its list focused: Enter is No, its default.
  std::u16string list = u"\xFEFF" u"C:\\Temp\\*.tmp\r\n";
  std::string bytes(reinterpret_cast<const char*>(list.data()), list.size() * 2);
  std::ofstream(drive_.machine.dir() / "install" / "delete.txt", std::ios::binary) << bytes;
  int answer = 0;
  EXPECT_TRUE(ShowAndAct(171, [&answer, this] { answer = ShowDeleteWarning(window_); }, [this](wxDialog* dialog) {
    wx_.SaveScreenshot(dialog, "delete-confirmation");
    dialog->FindWindow(1076)->SetFocus();
    WindowTest::PressKey(dialog, GDK_KEY_Return);
  })) << "Enter does nothing in the confirmation";
  EXPECT_EQ(answer, IDCANCEL);
}
