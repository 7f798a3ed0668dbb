// The context-menu switch of the Additional operations page: on, it names
// the extension's class id in the handler keys for files, drives and
// folders; off, it deletes them; without a class id it writes nothing and
// says so. A new window shows the switch as the keys are.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/notebook.h>

#include "addop_page.h"
#include "control_ids.h"
#include "main_window.h"
#include "settings.h"
#include "utf16_text.h"
#include "window_fixture.h"

namespace {

constexpr const WCHAR* kHandlers[] = {u"*\\shellex\\contextmenuhandlers\\QuarnDefrag",
                                      u"Drive\\shellex\\contextmenuhandlers\\QuarnDefrag",
                                      u"Folder\\shellex\\contextmenuhandlers\\QuarnDefrag"};

// The default value of a handler key; "<missing>" when the key is not there.
std::string HandlerValue(const WCHAR* key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return "<missing>";
  RegCloseKey(handle);
  WCHAR value[256];
  ReadClassesRootValue(key, u"", value, 256, u"");
  return Utf8FromUtf16(value);
}

}  // namespace

class ShellSwitchTest : public WindowTest {
 protected:
  wxCheckBox* Switch() const {
    return static_cast<wxCheckBox*>(window_->addOpPage()->FindWindow(kIdShellSwitch));
  }
  void Click(bool ticked) {
    Switch()->SetValue(ticked);
    wxCommandEvent click(wxEVT_CHECKBOX, kIdShellSwitch);
    click.SetEventObject(Switch());
    click.SetInt(ticked ? 1 : 0);
    window_->addOpPage()->ProcessWindowEvent(click);
  }
  // Closes the window and opens a new one, as the next start would.
  void Reopen() {
    window_->Close();
    ASSERT_TRUE(wx_.RunUntil([] { return CQuarnDefragDlg::Current() == nullptr; }));
    window_ = new CQuarnDefragDlg();
    window_->OnInitDialog();
    window_->Show();
  }
};

TEST_F(ShellSwitchTest, WithoutTheExtensionNothingIsWritten) {
  ASSERT_NE(Switch(), nullptr);
  EXPECT_FALSE(Switch()->GetValue());
  // Reading the switch's state left the handler key for files, empty.
  EXPECT_EQ(HandlerValue(kHandlers[0]), "");
  Click(true);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].type, MB_ICONERROR);
  EXPECT_TRUE(boxes_[0].owned);
  EXPECT_EQ(boxes_[0].caption, u"Quarn Defrag");
  EXPECT_TRUE(Switch()->GetValue());
  EXPECT_EQ(HandlerValue(kHandlers[0]), "");
  EXPECT_EQ(HandlerValue(kHandlers[1]), "<missing>");
  EXPECT_EQ(HandlerValue(kHandlers[2]), "<missing>");
  Reopen();
  EXPECT_FALSE(Switch()->GetValue());
}

TEST_F(ShellSwitchTest, OnNamesTheExtensionAndOffDeletesTheKeys) {
  WriteClassesRootValue(u"QuarnDefrag.ShellExt\\Clsid", u"", u"{0A1B2C3D-0000-4000-8000-00000000BEEF}");
  Click(true);
  for (const WCHAR* key : kHandlers) EXPECT_EQ(HandlerValue(key), "{0A1B2C3D-0000-4000-8000-00000000BEEF}");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].type, MB_ICONINFORMATION);
  Reopen();
  EXPECT_TRUE(Switch()->GetValue());
  window_->tabs()->SetSelection(1);
  wx_.SaveScreenshot(window_, "main-window-shell-switch");

  Click(false);
  for (const WCHAR* key : kHandlers) EXPECT_EQ(HandlerValue(key), "<missing>");
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].type, MB_ICONINFORMATION);
  EXPECT_NE(boxes_[1].text, boxes_[0].text);
  // Off again with no key left is no error.
  Click(false);
  EXPECT_EQ(boxes_.size(), 3u);
}
