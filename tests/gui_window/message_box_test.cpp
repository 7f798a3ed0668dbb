// The suite's message boxes as a person meets them: the skin's background
// like the window's own, the picture of the icon style asked for (none for a
// plain box), the first button the default, and Enter, Esc, the close box
// and the buttons answering what the callers expect.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/timer.h>

#include "main_window.h"
#include "style_background.h"
#include "window_fixture.h"

namespace {

// The picture shown in the box, if any.
wxStaticBitmap* IconOf(wxWindow* box) {
  for (wxWindow* child : box->GetChildren())
    if (auto* picture = dynamic_cast<wxStaticBitmap*>(child)) return picture;
  return nullptr;
}

enum class Act { kEnter, kEscape, kCloseBox, kNoButton, kEnterOnNo };

}  // namespace

class MessageBoxTest : public WindowTest {
 protected:
  // Shows a real box of type and runs act on it once it is up; answers what
  // MessageBoxW answered. A box still up two seconds later is ended and the
  // test fails.
  int ShowAndAct(UINT type, const std::function<void(wxDialog*)>& act) {
    SetMessageBoxResponder(nullptr);
    bool acted = false, stuck = false;
    wxTimer watch, giveUp;
    wxDialog* shown = nullptr;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      for (wxWindow* top : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(top); dialog && dialog != window_ && dialog->IsModal()) {
          watch.Stop();
          shown = dialog;
          acted = true;
          act(dialog);
          giveUp.StartOnce(2000);
          return;
        }
    });
    giveUp.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (shown != nullptr && shown->IsModal()) {
        stuck = true;
        shown->EndModal(wxID_ABORT);
      }
    });
    watch.Start(50);
    int answer = MessageBoxW(window_, u"Something to tell.", u"Quarn Defrag", type);
    EXPECT_TRUE(acted) << "no box came up";
    EXPECT_FALSE(stuck) << "the box stayed up";
    return answer;
  }
};

TEST_F(MessageBoxTest, EachIconStyleShowsItsPictureOnTheSkin) {
  struct Case {
    UINT type;
    const char* name;
    bool icon;
  } cases[] = {
      {MB_ICONINFORMATION, "information", true}, {MB_YESNO | MB_ICONQUESTION, "question", true},
      {MB_OKCANCEL | MB_ICONWARNING, "warning", true}, {MB_ICONERROR, "error", true},
      {MB_OK, "plain", false},
  };
  const unsigned windowBackground = quarn_test::StyleBackground(window_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowAndAct(c.type, [&](wxDialog* box) {
      EXPECT_EQ(box->GetTitle(), "Quarn Defrag");
      EXPECT_EQ(quarn_test::StyleBackground(box), windowBackground)
          << "the box keeps the toolkit's own background";
      wxStaticBitmap* icon = IconOf(box);
      EXPECT_EQ(icon != nullptr, c.icon);
      if (icon != nullptr) {
        EXPECT_TRUE(icon->GetBitmap().IsOk());
        EXPECT_GE(icon->GetBitmap().GetWidth(), 32);
      }
      wx_.SaveScreenshot(box, std::string("message-box-") + c.name);
      PressKey(box, GDK_KEY_Return);
    });
  }
}

TEST_F(MessageBoxTest, KeysAndButtonsGiveTheAnswersOfAWindowsBox) {
  struct Case {
    UINT type;
    Act press;
    int answer;
  } cases[] = {
      {MB_ICONINFORMATION, Act::kEnter, IDOK},
      {MB_ICONINFORMATION, Act::kEscape, IDCANCEL},
      {MB_OKCANCEL | MB_ICONWARNING, Act::kEnter, IDOK},
      {MB_OKCANCEL | MB_ICONWARNING, Act::kEscape, IDCANCEL},
      {MB_OKCANCEL | MB_ICONWARNING, Act::kCloseBox, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, Act::kEnter, IDYES},
      {MB_YESNO | MB_ICONQUESTION, Act::kEscape, IDNO},
      {MB_YESNO | MB_ICONQUESTION, Act::kCloseBox, IDNO},
      {MB_YESNO | MB_ICONQUESTION, Act::kNoButton, IDNO},
      {MB_YESNO | MB_ICONQUESTION, Act::kEnterOnNo, IDNO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", way " << static_cast<int>(c.press));
    int answer = ShowAndAct(c.type, [&](wxDialog* box) {
      const int first = (c.type & 0xF) == MB_YESNO ? wxID_YES : wxID_OK;
      ASSERT_NE(box->GetDefaultItem(), nullptr);
      EXPECT_EQ(box->GetDefaultItem()->GetId(), first) << "the first button is not the default";
      switch (c.press) {
        case Act::kEnter: PressKey(box, GDK_KEY_Return); break;
        case Act::kEscape: PressKey(box, GDK_KEY_Escape); break;
        case Act::kCloseBox: PressCloseBox(box); break;
        case Act::kNoButton: PostClick(box, wxID_NO); break;
        case Act::kEnterOnNo:
          box->FindWindow(wxID_NO)->SetFocus();
          PressKey(box, GDK_KEY_Return);
          break;
      }
    });
    EXPECT_EQ(answer, c.answer);
  }
}
