// The schedule wizard driven page by page with direct events: the first
// schedule from an empty template, the next one from the last saved, the
// idle factor page only for the idle trigger, a taken name refused, a change
// that renames, a boot-time schedule, Cancel, and the 12-hour time pickers.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include "control_ids.h"
#include "main_window.h"
#include "schedule_wizard.h"
#include "scheduler_page.h"
#include "settings.h"
#include "time_picker.h"
#include "utf16_text.h"
#include "window_fixture.h"
#include "wizard_auto_page.h"
#include "wizard_boot_page.h"
#include "wizard_factor_page.h"
#include "wizard_name_page.h"
#include "wizard_type_page.h"
#include "wx_text.h"

namespace {

// Reads the value under a settings subkey into a 1024-character buffer. "<missing>" is the default
// for an absent value, so a test can tell absent apart from empty.
std::u16string Setting(const std::u16string& subkey, const WCHAR* value) {
  WCHAR text[1024];
  ReadSetting(subkey.c_str(), value, text, 1024, u"<missing>");
  return text;
}

std::string Text(const wxString& text) { return text.utf8_str().data(); }

}  // namespace

class ScheduleWizardTest : public WindowTest {
 protected:
  // BeforeWindow runs ahead of WindowTest::SetUp, so a derived fixture can seed settings before
  // window_ is set up. Tab 2 holds the scheduler page.
  void SetUp() override {
    BeforeWindow();
    WindowTest::SetUp();
    window_->tabs()->SetSelection(2);
  }
  virtual void BeforeWindow() {}
  CAutoDDialog* Page() const { return window_->schedulerPage(); }
  ScheduleWizard* Wizard() const { return Page()->wizard(); }
  wxListCtrl* List() const { return Page()->scheduleList(); }
  // Static cast with no check: an id that is missing or belongs to another control type gives a
  // null or wrong pointer.
  template <typename T>
  T* Control(wxWindow* page, int id) const {
    return static_cast<T*>(page->FindWindow(id));
  }
  // Sends the button event straight to the window, with the control of that id as its source. Its
  // handlers run before Press returns.
  void Press(wxWindow* window, int id) {
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(window->FindWindow(id));
    window->ProcessWindowEvent(click);
  }
  // Always presses Next on whichever wizard page is currently shown.
  void Next() { Press(Wizard()->shownPage(), kIdWizardNext); }
  // Sets the radio button's value only and sends no event.
  void Choose(wxWindow* page, int id) { Control<wxRadioButton>(page, id)->SetValue(true); }
  std::string Picked(wxWindow* page, int id) { return Text(Control<wxChoice>(page, id)->GetStringSelection()); }
  bool Ticked(wxWindow* page, int id) { return Control<wxCheckBox>(page, id)->GetValue(); }
  // Runs until the closed wizard is gone.
  void WaitClosed() {
    // Wizard() returns nullptr once the wizard has closed. This waits up to ten seconds for that.
    ASSERT_TRUE(wx_.RunUntil([this] { return Wizard() == nullptr; }, std::chrono::seconds(10)));
  }
};

TEST_F(ScheduleWizardTest, FirstAutomaticScheduleThroughEveryPage) {
  Press(Page(), kIdScheduleAdd);
  ASSERT_NE(Wizard(), nullptr);
  // While the wizard is open, the tabs are disabled and the page's own content is hidden.
  EXPECT_EQ(Wizard()->shownPage(), Wizard()->typePage());
  EXPECT_TRUE(Wizard()->typePage()->IsShown());
  EXPECT_FALSE(window_->tabs()->IsEnabled());
  EXPECT_FALSE(Page()->ContentShown());
  EXPECT_TRUE(Wizard()->typePage()->AutomaticChosen());
  wx_.SaveScreenshot(window_, "wizard-type-page");

  Next();
  SchDleAD* options = Wizard()->automaticPage();
  ASSERT_EQ(Wizard()->shownPage(), options);
  EXPECT_FALSE(Wizard()->typePage()->IsShown());
  // The empty template's starting values.
  EXPECT_TRUE(Control<wxRadioButton>(options, kIdAutoRegular)->GetValue());
  EXPECT_TRUE(Ticked(options, kIdAutoEveryStartup));
  EXPECT_TRUE(Ticked(options, kIdAutoRepeat));
  EXPECT_FALSE(Ticked(options, kIdAutoFillGaps));
  EXPECT_EQ(Picked(options, kIdAutoInterval), "30 Minutes");
  // The interval choice holds 25 entries.
  EXPECT_EQ(Control<wxChoice>(options, kIdAutoInterval)->GetCount(), 25u);
  EXPECT_EQ(Picked(options, kIdAutoIdleMinutes), "05 Minutes");
  EXPECT_EQ(Picked(options, kIdAutoWeekday), "Monday");
  EXPECT_EQ(Picked(options, kIdAutoMonthDay), "01");
  EXPECT_EQ(Picked(options, kIdAutoScreenSaverDays), "01");
  auto* drives = Control<wxListCtrl>(options, kIdAutoDrives);
  ASSERT_EQ(drives->GetItemCount(), 1);
  EXPECT_TRUE(drives->IsItemChecked(0));
  EXPECT_NE(Text(drives->GetItemText(0, 0)).find("(C:)"), std::string::npos);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // The weekly time picker starts at the current local hour, within one hour either way.
  EXPECT_LE(std::abs(Control<ScheduleTimePicker>(options, kIdAutoWeekTime)->Time().hour - now.wHour), 1);
  wx_.SaveScreenshot(window_, "wizard-automatic-page");

  // Choosing the idle trigger is what makes the next Next show the factor page.
  Choose(options, kIdAutoIdle);
  Control<wxCheckBox>(options, kIdAutoFillGaps)->SetValue(true);
  Next();
  ASSERT_EQ(Wizard()->shownPage(), Wizard()->factorPage());
  EXPECT_EQ(Picked(Wizard()->factorPage(), kIdIdleFactor), "10");
  wx_.SaveScreenshot(window_, "wizard-idle-factor-page");
  // The factor starts as "10". Index 4 is then stored as "05", as the Factor check below shows.
  Control<wxChoice>(Wizard()->factorPage(), kIdIdleFactor)->SetSelection(4);

  Next();
  ASSERT_EQ(Wizard()->shownPage(), Wizard()->namePage());
  // With no schedule stored yet, the suggested name ends in 1.
  EXPECT_EQ(Wizard()->namePage()->Name(), u"Default-Name-1");
  wx_.SaveScreenshot(window_, "wizard-name-page");
  Next();
  WaitClosed();
  EXPECT_TRUE(window_->tabs()->IsEnabled());
  EXPECT_TRUE(Page()->ContentShown());
  ASSERT_EQ(List()->GetItemCount(), 1);
  EXPECT_EQ(Text(List()->GetItemText(0, 0)), "Default-Name-1");
  EXPECT_EQ(Text(List()->GetItemText(0, 2)), "Idle Time");
  EXPECT_EQ(Setting(u"AutoDefrag\\Default-Name-1", u"ITD"), u"1");
  EXPECT_EQ(Setting(u"AutoDefrag\\Default-Name-1", u"Regular"), u"0");
  EXPECT_EQ(Setting(u"AutoDefrag\\Default-Name-1", u"Factor"), u"05");
  EXPECT_EQ(Setting(u"AutoDefrag\\Default-Name-1", u"FillGaps"), u"1");
  // Drives holds each ticked drive letter followed by a space, here one drive.
  EXPECT_EQ(Setting(u"AutoDefrag\\Default-Name-1", u"Drives"), u"C: ");
  EXPECT_EQ(Setting(u"AutoDefrag\\Default-Name-1", u"ADTime"), u"30 Minutes");
  // Saving the idle schedule also sets ITD under the AutoDefrag key itself.
  EXPECT_EQ(Setting(u"AutoDefrag", u"ITD"), u"1");

  // The next schedule starts from the last one saved; the weekly trigger
  // skips the factor page; a name taken by a boot-time schedule is refused.
  WriteSetting(u"AutoBTDefrag\\Sundays", u"", u"");
  Press(Page(), kIdScheduleAdd);
  Next();
  options = Wizard()->automaticPage();
  // The second wizard starts from the last saved schedule: the idle trigger and fill gaps are
  // already set.
  EXPECT_TRUE(Control<wxRadioButton>(options, kIdAutoIdle)->GetValue());
  EXPECT_TRUE(Ticked(options, kIdAutoFillGaps));
  Choose(options, kIdAutoEveryWeek);
  // Index 5 shows as Friday and is stored as WeekDayN 5. The time 18:30 is stored as "18 30".
  Control<wxChoice>(options, kIdAutoWeekday)->SetSelection(5);
  Control<ScheduleTimePicker>(options, kIdAutoWeekTime)->SetTime({18, 30});
  Next();
  ASSERT_EQ(Wizard()->shownPage(), Wizard()->namePage());
  // One schedule exists now, so the suggested name ends in 2.
  EXPECT_EQ(Wizard()->namePage()->Name(), u"Default-Name-2");
  Wizard()->namePage()->SetName(u"sundays");
  Next();
  // "sundays" clashes with the boot-time key Sundays even though the letter case differs. One
  // information box comes up, and the wizard stays open on the name page.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].type, static_cast<UINT>(MB_ICONINFORMATION));
  EXPECT_EQ(boxes_[0].caption, u"Quarn Defrag");
  ASSERT_NE(Wizard(), nullptr);
  EXPECT_EQ(Wizard()->shownPage(), Wizard()->namePage());
  EXPECT_FALSE(window_->tabs()->IsEnabled());
  Wizard()->namePage()->SetName(u"Fridays");
  Next();
  WaitClosed();
  ASSERT_EQ(List()->GetItemCount(), 2);
  // Row 0 now describes the Friday schedule in 24-hour form, because this fixture leaves the
  // locale's time setting alone.
  EXPECT_EQ(Text(List()->GetItemText(0, 3)), "Defrag every Friday at 18:30");
  EXPECT_EQ(Setting(u"AutoDefrag\\Fridays", u"WeekDayN"), u"5");
  EXPECT_EQ(Setting(u"AutoDefrag\\Fridays", u"WeekTime"), u"18 30");
}

class ScheduleWizardStoredTest : public ScheduleWizardTest {
 protected:
  // Seeds a disabled monthly schedule at 13:07 with a run date, and sets the locale's iTime to
  // "0". The size of 4 bytes covers the UTF-16 "0" and its terminator.
  void BeforeWindow() override {
    WriteSetting(u"AutoDefrag\\Default-Name-2", u"", u"");
    WriteSetting(u"AutoDefrag\\Default-Name-2", u"EveryMonth", u"1");
    WriteSetting(u"AutoDefrag\\Default-Name-2", u"MonthDay", u"15");
    WriteSetting(u"AutoDefrag\\Default-Name-2", u"MonthTime", u"13 07");
    WriteSetting(u"AutoDefrag\\Default-Name-2", u"Enabled", u"0");
    WriteSetting(u"AutoDefrag\\Default-Name-2", u"DoneDayIT", u"2026-100");
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, u"Control Panel\\International", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key, nullptr);
    RegSetValueExW(key, u"iTime", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"0"), 4);
    RegCloseKey(key);
  }
  // Selects the row and runs briefly so that the selection is handled, then presses Change. The
  // wizard must open.
  void Change(long row) {
    List()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wx_.RunFor(std::chrono::milliseconds(50));
    Press(Page(), kIdScheduleChange);
    ASSERT_NE(Wizard(), nullptr);
  }
};

TEST_F(ScheduleWizardStoredTest, ChangeRenamesTheScheduleAndKeepsOneRow) {
  ASSERT_EQ(List()->GetItemCount(), 1);
  Change(0);
  SchDleAD* options = Wizard()->automaticPage();
  ASSERT_EQ(Wizard()->shownPage(), options);
  // Change skips the type page and opens straight onto the options page, with the group box titled
  // after the schedule.
  EXPECT_FALSE(Wizard()->typePage()->IsShown());
  EXPECT_EQ(Text(Control<wxStaticBox>(options, kIdAutoGroup)->GetLabel()), "Default-Name-2");
  EXPECT_TRUE(Control<wxRadioButton>(options, kIdAutoEveryMonth)->GetValue());
  EXPECT_EQ(Picked(options, kIdAutoMonthDay), "15");
  // The 12-hour clock of the locale: 13:07 shows as 01:07 PM.
  auto* picker = Control<ScheduleTimePicker>(options, kIdAutoMonthTime);
  // Because iTime is 0, the picker runs in 12-hour mode while keeping 13:07 inside, and the list
  // shows the time as 1:07 PM.
  EXPECT_TRUE(picker->twelveHour());
  EXPECT_EQ(picker->Time().hour, 13);
  EXPECT_EQ(picker->Time().minute, 7);
  EXPECT_EQ(Text(List()->GetItemText(0, 3)), "Defrag every 15 of month at 1:07 PM");
  Next();
  ASSERT_EQ(Wizard()->shownPage(), Wizard()->namePage());
  // The name page is filled in with the schedule's current name.
  EXPECT_EQ(Wizard()->namePage()->Name(), u"Default-Name-2");
  Wizard()->namePage()->SetName(u"Mid-month");
  Next();
  WaitClosed();
  ASSERT_EQ(List()->GetItemCount(), 1);
  EXPECT_EQ(Text(List()->GetItemText(0, 0)), "Mid-month");
  // The old key is gone and the renamed key keeps MonthTime. Enabled becomes "1", and the list
  // shows Yes.
  EXPECT_EQ(Text(List()->GetItemText(0, 4)), "Yes");
  EXPECT_EQ(SettingsKeyExists(u"AutoDefrag\\Default-Name-2"), 0);
  EXPECT_EQ(Setting(u"AutoDefrag\\Mid-month", u"MonthTime"), u"13 07");
  EXPECT_EQ(Setting(u"AutoDefrag\\Mid-month", u"Enabled"), u"1");

  // Changed again under its own name: still one row, its run date kept.
  WriteSetting(u"AutoDefrag\\Mid-month", u"DoneDayIT", u"2026-101");
  Change(0);
  Next();
  Next();
  WaitClosed();
  ASSERT_EQ(List()->GetItemCount(), 1);
  EXPECT_EQ(Setting(u"AutoDefrag\\Mid-month", u"DoneDayIT"), u"2026-101");
}

TEST_F(ScheduleWizardTest, BootTimeScheduleAndCancel) {
  Press(Page(), kIdScheduleAdd);
  // Passing false picks the boot-time type, so Next shows the boot options page.
  Wizard()->typePage()->ChooseAutomatic(false);
  Next();
  SchDleABD* options = Wizard()->bootPage();
  ASSERT_EQ(Wizard()->shownPage(), options);
  EXPECT_TRUE(Control<wxRadioButton>(options, kIdBootEveryBoot)->GetValue());
  EXPECT_EQ(Picked(options, kIdBootWeekday), "Monday");
  EXPECT_EQ(Picked(options, kIdBootMonthDay), "01");
  EXPECT_EQ(Control<wxListCtrl>(options, kIdBootDrives)->GetItemCount(), 1);
  wx_.SaveScreenshot(window_, "wizard-boot-time-page");
  // Ticking the deletion list explains what it does; unticking says nothing.
  auto* deleteFiles = Control<wxCheckBox>(options, kIdBootDeleteFiles);
  // Each pass sends the checkbox event with SetInt set to the new state. Ticking then unticking
  // must give exactly one box.
  for (bool ticked : {true, false}) {
    deleteFiles->SetValue(ticked);
    wxCommandEvent click(wxEVT_CHECKBOX, kIdBootDeleteFiles);
    click.SetEventObject(deleteFiles);
    click.SetInt(ticked);
    options->ProcessWindowEvent(click);
  }
  EXPECT_EQ(boxes_.size(), 1u);
  Choose(options, kIdBootEveryWeek);
  Control<wxChoice>(options, kIdBootWeekday)->SetSelection(0);
  // Unticks the only drive. The Drives value below is still written from every drive row.
  Control<wxListCtrl>(options, kIdBootDrives)->CheckItem(0, false);
  Next();
  ASSERT_EQ(Wizard()->shownPage(), Wizard()->namePage());
  Next();
  WaitClosed();
  EXPECT_EQ(Setting(u"AutoBTDefrag\\Default-Name-1", u"EveryWeek"), u"1");
  // Index 0 of the boot weekday choice is stored as the name Sunday, not as a number.
  EXPECT_EQ(Setting(u"AutoBTDefrag\\Default-Name-1", u"WeekDay"), u"Sunday");
  // No drive ticked: every drive row is written.
  EXPECT_EQ(Setting(u"AutoBTDefrag\\Default-Name-1", u"Drives"), u"C: ");
  EXPECT_EQ(Text(List()->GetItemText(0, 2)), "Boot Time");

  // Cancel on the options page writes nothing.
  Press(Page(), kIdScheduleAdd);
  Next();
  Press(Wizard()->shownPage(), kIdWizardCancel);
  WaitClosed();
  EXPECT_TRUE(window_->tabs()->IsEnabled());
  EXPECT_TRUE(Page()->ContentShown());
  EXPECT_EQ(List()->GetItemCount(), 1);
  EXPECT_EQ(SettingsKeyExists(u"AutoDefrag\\Default-Name-2"), 0);
  // After this Cancel, nothing has been written to the automatic settings: neither a
  // Default-Name-2 key nor a Regular value under AutoDefrag.
  EXPECT_EQ(Setting(u"AutoDefrag", u"Regular"), u"<missing>");

  // Left open: closing the main window takes the wizard's pages with it.
  Press(Page(), kIdScheduleAdd);
  Next();
  // Closing the main window while the wizard is open must still end the program; Current() turning
  // null shows the window is gone.
  window_->Close();
  ASSERT_TRUE(wx_.RunUntil([] { return CQuarnDefragDlg::Current() == nullptr; }));
}
