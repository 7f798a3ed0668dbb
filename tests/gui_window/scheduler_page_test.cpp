// The Scheduler tab: the stored schedules as rows, the buttons that follow
// the selection, Enable/Disable, Delete with its question, Recommended and
// the no-battery box, each checked in the registry.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>

#include "control_ids.h"
#include "main_window.h"
#include "scheduler_page.h"
#include "settings.h"
#include "utf16_text.h"
#include "window_fixture.h"
#include "wx_text.h"

namespace {

// Reads into a fixed 1024-character buffer; the "<missing>" default lets a test tell an absent
// value from an empty one, as the Weekly Enabled check does.
std::u16string Setting(const std::u16string& subkey, const WCHAR* value) {
  WCHAR text[1024];
  ReadSetting(subkey.c_str(), value, text, 1024, u"<missing>");
  return text;
}

}  // namespace

class SchedulerPageTest : public WindowTest {
 protected:
  void SetUp() override {
    // The registry is filled before WindowTest::SetUp makes the window, so the page finds these
    // schedules as it is built. Idle and Weekly sit under AutoDefrag and come out as Idle Time and
    // Online rows; Daily and Sundays sit under AutoBTDefrag and come out as Boot Time rows.
    WriteSetting(u"AutoDefrag\\Idle", u"ITD", u"1");
    WriteSetting(u"AutoDefrag\\Idle", u"IdleTime", u"10 Minutes");
    WriteSetting(u"AutoDefrag\\Idle", u"Drives", u"C: ");
    WriteSetting(u"AutoDefrag\\Idle", u"Enabled", u"0");
    // The options the service reads before the drives; Weekly lacks them
    // and so shows no drive.
    for (const WCHAR* option : {u"EveryStartup", u"Repeat", u"FillGaps", u"FreeSpace", u"OptimizeDir",
                                u"ExcludeFilesSize", u"ExcludeFiles", u"DeleteFiles"})
      WriteSetting(u"AutoDefrag\\Idle", option, u"0");
    // Weekly has no Enabled value, so its row reads "No" and a later test still finds Enabled
    // "<missing>".
    WriteSetting(u"AutoDefrag\\Weekly", u"Drives", u"C: ");
    WriteSetting(u"AutoDefrag\\Weekly", u"EveryWeek", u"1");
    WriteSetting(u"AutoDefrag\\Weekly", u"WeekDay", u"Friday");
    WriteSetting(u"AutoDefrag\\Weekly", u"WeekTime", u"18 05");
    // Daily is the only schedule stored as enabled, which the start-up BootExecute entry checked
    // below depends on.
    WriteSetting(u"AutoBTDefrag\\Daily", u"EveryDay", u"1");
    WriteSetting(u"AutoBTDefrag\\Daily", u"Drives", u"C: D: ");
    WriteSetting(u"AutoBTDefrag\\Daily", u"Enabled", u"1");
    // Sundays has neither Drives nor Enabled, so its row shows an empty drive column and "No".
    WriteSetting(u"AutoBTDefrag\\Sundays", u"EveryWeek", u"1");
    WriteSetting(u"AutoBTDefrag\\Sundays", u"WeekDay", u"Sunday");
    WindowTest::SetUp();
    // Index 2 is the Scheduler tab, as the first test's GetPageText check confirms.
    window_->tabs()->SetSelection(2);
  }
  CAutoDDialog* Page() const { return window_->schedulerPage(); }
  wxListCtrl* List() const { return Page()->scheduleList(); }
  // FindWindow searches the page's children by control id; the cast holds only for ids that name a
  // wxButton.
  wxButton* Button(int id) const { return static_cast<wxButton*>(Page()->FindWindow(id)); }
  // BootExecute's strings joined by "|"; "" when there is none.
  static std::string BootExecute() {
    HKEY key = nullptr;
    // BootExecute holds UTF-16 strings, each ended by a NUL, with one more NUL ending the list.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
      return "";
    std::vector<BYTE> data(65536);
    // RegQueryValueExW replaces size with the byte count actually written, so the loop below reads
    // only those bytes.
    DWORD size = static_cast<DWORD>(data.size());
    const LSTATUS status = RegQueryValueExW(key, u"BootExecute", nullptr, nullptr, data.data(), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return "";
    std::string text;
    // Only the low byte of each UTF-16 unit is kept, which is enough for ASCII text; each NUL unit
    // becomes '|'. The i + 1 < size bound skips an odd trailing byte.
    for (DWORD i = 0; i + 1 < size; i += 2) text += data[i] == 0 ? '|' : static_cast<char>(data[i]);
    // Cuts at the first "||", the double NUL that ends the list, and keeps one '|'. For example,
    // "autocheck QuarnDefragBT -AD" followed by two NULs gives "autocheck QuarnDefragBT -AD|". An
    // emptied list holding a single NUL has no "||", so it stays "|".
    return text.substr(0, text.find("||") == std::string::npos ? text.size() : text.find("||") + 1);
  }
  std::vector<std::string> RowTexts(long row) const {
    std::vector<std::string> texts;
    // The five columns read as name, drives, kind, description and enabled, in the order the tests
    // compare them.
    for (int column = 0; column < 5; ++column) texts.push_back(List()->GetItemText(row, column).utf8_str().data());
    return texts;
  }
  void Select(std::initializer_list<long> rows) {
    // Every row is cleared first, so the listed rows become the whole selection and Select({})
    // leaves none selected.
    for (long row = 0; row < List()->GetItemCount(); ++row) List()->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    for (long row : rows) List()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // Running events for 50 ms lets the page's selection handlers relabel and enable the buttons
    // before the test checks them.
    wx_.RunFor(std::chrono::milliseconds(50));
  }
  void Click(int id) {
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(Button(id));
    // The event is processed synchronously on the page, so when Click returns the handler has
    // finished and any message box has already gone through the fixture's responder.
    Page()->ProcessWindowEvent(click);
  }
};

TEST_F(SchedulerPageTest, RowsOfTheStoredSchedules) {
  EXPECT_EQ(window_->tabs()->GetPageCount(), 4u);
  EXPECT_EQ(window_->tabs()->GetPageText(2).utf8_str(), std::string("Scheduler"));
  ASSERT_EQ(List()->GetItemCount(), 4);
  // Boot-time schedules first, each parent's in the reverse of the registry's order.
  EXPECT_EQ(RowTexts(0), (std::vector<std::string>{"Sundays", "", "Boot Time", "Defrag every Sunday", "No"}));
  EXPECT_EQ(RowTexts(1),
            (std::vector<std::string>{"Daily", " (C:) (D:)", "Boot Time", "Defrag Everyday at first boot", "Yes"}));
  EXPECT_EQ(RowTexts(2), (std::vector<std::string>{"Weekly", "", "Online", "Defrag every Friday at 18:05", "No"}));
  EXPECT_EQ(RowTexts(3), (std::vector<std::string>{"Idle", " (C:)", "Idle Time",
                                                   "Defrag when the computer has been idle for more than 10 Minutes",
                                                   "No"}));
  // A missing NoBatteryRun is written as off.
  EXPECT_EQ(Setting(u"AutoDefrag", u"NoBatteryRun"), u"0");
  EXPECT_FALSE(static_cast<wxCheckBox*>(Page()->FindWindow(kIdNoBatteryRun))->GetValue());
  // With no row selected, the three row buttons start out disabled.
  for (int id : {kIdScheduleDelete, kIdScheduleChange, kIdScheduleEnable}) EXPECT_FALSE(Button(id)->IsEnabled());
  wx_.SaveScreenshot(window_, "scheduler-page");
}

TEST_F(SchedulerPageTest, EnableDisableFollowsTheSelectedRow) {
  // At start-up the enabled boot-time schedule put the standing entry in;
  // with no automatic schedule on, the service was told "-k".
  EXPECT_EQ(BootExecute(), "autocheck QuarnDefragBT -AD|");
  const std::string shell = MachineLog("shell");
  EXPECT_NE(shell.find("parameters=-k"), std::string::npos) << shell;

  // Row 1 is Daily, which is stored as enabled, so the toggle button offers Disable.
  Select({1});
  for (int id : {kIdScheduleDelete, kIdScheduleChange, kIdScheduleEnable}) EXPECT_TRUE(Button(id)->IsEnabled());
  EXPECT_EQ(Button(kIdScheduleEnable)->GetLabel().utf8_str(), std::string("Disable"));
  Click(kIdScheduleEnable);
  EXPECT_EQ(Setting(u"AutoBTDefrag\\Daily", u"Enabled"), u"0");
  EXPECT_EQ(RowTexts(1)[4], "No");
  EXPECT_EQ(Button(kIdScheduleEnable)->GetLabel().utf8_str(), std::string("Enable"));
  // A boot-time row switched off takes the entry out and leaves the service alone.
  EXPECT_EQ(BootExecute(), "|");  // the emptied list: its closing NUL
  // An unchanged log means disabling the row ran no shell command.
  EXPECT_EQ(MachineLog("shell"), shell);

  // Row 3 is Idle, stored with Enabled "0".
  Select({3});
  EXPECT_EQ(Button(kIdScheduleEnable)->GetLabel().utf8_str(), std::string("Enable"));
  Click(kIdScheduleEnable);
  EXPECT_EQ(Setting(u"AutoDefrag\\Idle", u"Enabled"), u"1");
  EXPECT_EQ(RowTexts(3)[4], "Yes");
  // An automatic row switched on: the service is asked to run, the tray program started.
  const std::string started = MachineLog("shell").substr(shell.size());
  EXPECT_NE(started.find("QuarnDefragS.exe parameters=-r"), std::string::npos) << started;
  EXPECT_NE(started.find("QuarnADT.exe"), std::string::npos) << started;
  // The other rows' records are untouched.
  EXPECT_EQ(Setting(u"AutoDefrag\\Weekly", u"Enabled"), u"<missing>");
  Select({});
  for (int id : {kIdScheduleDelete, kIdScheduleChange, kIdScheduleEnable}) EXPECT_FALSE(Button(id)->IsEnabled());
}

TEST_F(SchedulerPageTest, DeleteAsksFirst) {
  // Rows 0 and 2 are Sundays and Weekly, one schedule under each parent key.
  Select({0, 2});
  // Answering no, the single question covers both rows, and the list and the registry stay as they
  // were.
  boxAnswer_ = IDNO;
  Click(kIdScheduleDelete);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].type, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(boxes_[0].caption, u"Quarn Defrag");
  EXPECT_EQ(List()->GetItemCount(), 4);
  EXPECT_EQ(SettingsKeyExists(u"AutoBTDefrag\\Sundays"), 1);

  // Answering yes removes both rows. AutoDefrag itself remains because Idle is still stored under
  // it.
  boxAnswer_ = IDYES;
  Click(kIdScheduleDelete);
  ASSERT_EQ(List()->GetItemCount(), 2);
  EXPECT_EQ(RowTexts(0)[0], "Daily");
  EXPECT_EQ(RowTexts(1)[0], "Idle");
  EXPECT_EQ(SettingsKeyExists(u"AutoBTDefrag\\Sundays"), 0);
  EXPECT_EQ(SettingsKeyExists(u"AutoDefrag\\Weekly"), 0);
  EXPECT_EQ(SettingsKeyExists(u"AutoDefrag\\Idle"), 1);
  EXPECT_EQ(SettingsKeyExists(u"AutoDefrag"), 1);
}

TEST_F(SchedulerPageTest, RecommendedAndTheBatteryBox) {
  Click(kIdScheduleRecommended);
  // Recommended adds two schedules, taking the list from 4 rows to 6, with Recommended-Schedule-2
  // first. Their Drives values are stored as "C:", without the trailing space the setup uses, yet
  // the boot-time row still shows " (C:)".
  ASSERT_EQ(List()->GetItemCount(), 6);
  EXPECT_EQ(RowTexts(0), (std::vector<std::string>{"Recommended-Schedule-2", " (C:)", "Boot Time",
                                                   "Defrag every Sunday", "Yes"}));
  EXPECT_EQ(RowTexts(1)[0], "Recommended-Schedule-1");
  EXPECT_EQ(RowTexts(1)[2], "Idle Time");
  EXPECT_EQ(Setting(u"AutoDefrag\\Recommended-Schedule-1", u"Drives"), u"C:");
  EXPECT_EQ(Setting(u"AutoBTDefrag\\Recommended-Schedule-2", u"Drives"), u"C:");
  // Pressed again, each built-in schedule is still one row.
  Click(kIdScheduleRecommended);
  EXPECT_EQ(List()->GetItemCount(), 6);

  auto* box = static_cast<wxCheckBox*>(Page()->FindWindow(kIdNoBatteryRun));
  // wxCheckBox::SetValue sends no event, so the test sends wxEVT_CHECKBOX itself to make the page
  // store NoBatteryRun.
  box->SetValue(true);
  wxCommandEvent tick(wxEVT_CHECKBOX, kIdNoBatteryRun);
  tick.SetEventObject(box);
  Page()->ProcessWindowEvent(tick);
  EXPECT_EQ(Setting(u"AutoDefrag", u"NoBatteryRun"), u"1");
}
