// The program's start before its window: on a machine whose installation
// values are missing, the pre-run check's message box is already in the
// skin, as every later window is. Runs in a process of its own, where no
// skin was put on the screen before.
#include <gtest/gtest.h>


#include <wx/dialog.h>
#include <wx/timer.h>

#include "app.h"
#include "message_box.h"
#include "skin_setup.h"
#include "style_background.h"
#include "test_machine.h"
#include "wx_session.h"

namespace {

// The background of a plain dialog as the screen's style gives it now.
unsigned PlainDialogBackground() {
  wxDialog plain(nullptr, wxID_ANY, "plain");
  return quarn_test::StyleBackground(&plain);
}

}  // namespace

TEST(StartUpTest, TheCheckMessageBoxIsSkinned) {
  quarn_test::TestMachine machine;  // no Path, no WindowsDirectory: the installation is damaged
  quarn_test::WxSession wx;
  ASSERT_TRUE(wx.ok());
  SetMessageBoxResponder(nullptr);
  const unsigned unskinned = PlainDialogBackground();

  unsigned boxBackground = 0;
  wxString boxTitle;
  wxTimer watch;
  watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    for (wxWindow* top : wxTopLevelWindows)
      if (auto* box = dynamic_cast<wxDialog*>(top); box != nullptr && box->IsModal()) {
        watch.Stop();
        boxBackground = quarn_test::StyleBackground(box);
        boxTitle = box->GetTitle();
        wx.SaveScreenshot(box, "start-up-check-box");
        box->EndModal(wxID_OK);
        return;
      }
  });
  watch.Start(50);
  EXPECT_FALSE(StartUpBeforeWindow()) << "the check let a damaged installation start";
  watch.Stop();

  EXPECT_EQ(boxTitle, "Quarn Defrag") << "no box came up";
  // What a dialog looks like in the skin, which the program's windows get.
  ApplySkinStyle();
  const unsigned skinned = PlainDialogBackground();
  ASSERT_NE(skinned, unskinned) << "the skin changes no dialog's background";
  EXPECT_EQ(boxBackground, skinned) << "the box keeps the toolkit's own background";
}
