// The program's start before its window: on a machine whose installation
// values are missing, the pre-run check's message box is already in the
// skin, as every later window is. Runs in a process of its own, where no
// skin was put on the screen before.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "app.h"
#include "message_box.h"
#include "skin_setup.h"
#include "test_machine.h"
#include "wx_session.h"

namespace {

// The background colour the toolkit's style gives the window, as 0xRRGGBB.
unsigned Background(wxWindow* window) {
  GdkRGBA* colour = nullptr;
  gtk_style_context_get(gtk_widget_get_style_context(window->GetHandle()), GTK_STATE_FLAG_NORMAL,
                        "background-color", &colour, nullptr);
  if (colour == nullptr) return 0;
  auto channel = [](double value) { return static_cast<unsigned>(value * 255 + 0.5); };
  unsigned rgb = channel(colour->red) << 16 | channel(colour->green) << 8 | channel(colour->blue);
  gdk_rgba_free(colour);
  return rgb;
}

// The background of a plain dialog as the screen's style gives it now.
unsigned PlainDialogBackground() {
  wxDialog plain(nullptr, wxID_ANY, "plain");
  return Background(&plain);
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
        boxBackground = Background(box);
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
