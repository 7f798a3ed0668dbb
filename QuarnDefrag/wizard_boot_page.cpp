/*
 * Builds the wizard page for a boot-time schedule, placed in dialog units: drives, pass and list
 * options, a size window and four exclusive triggers. Load fills the choices and sets every
 * control from the values stored under a key. Schedule then reads the controls back into a
 * BootSchedule. Load must run first, because both choices are empty until then. Ticking the
 * deletion option shows a warning.
 */
#include "wizard_boot_page.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "dialog_units.h"
#include "message_box.h"
#include "schedule_drive_list.h"
#include "schedule_lists.h"
#include "wizard_controls.h"
#include "wx_text.h"

SchDleABD::SchDleABD(wxWindow* mainWindow) : WizardPage(mainWindow, 165, kIdBootGroup, "Next >") {
  auto box = [this](int id, const char* text, int x, int y) {
    return new wxCheckBox(this, id, wxString::FromUTF8(text), DluPoint(x, y));
  };
  drives_ = new wxListCtrl(this, kIdBootDrives, DluPoint(20, 20), DluSize(250, 70), wxLC_REPORT | wxBORDER_SUNKEN);
  fillGaps_ = box(kIdBootFillGaps, "Fill the gaps between files", 20, 96);
  optimizeDir_ = box(kIdBootOptimizeDir, "Move the directories to the start of the disk", 20, 110);
  freeSpace_ = box(kIdBootFreeSpace, "Free the fast area behind the directories", 20, 124);
  optimizeSystem_ = box(kIdBootOptimizeSystem, "Intelligent system optimisation", 20, 138);
  excludeFiles_ = box(kIdBootExcludeFiles, "Skip the files of the exclusion list", 20, 156);
  deleteFiles_ = box(kIdBootDeleteFiles, "Delete the files of the deletion list first", 20, 170);
  excludeSize_ = box(kIdBootExcludeSize, "Skip files whose size in MB lies between", 20, 188);
  // Only digits are accepted, and SetMaxLength below keeps each bound to 9 characters, matching
  // the schedule's stored size field.
  sizeLow_ = new wxTextCtrl(this, kIdBootSizeLow, wxString(), DluPoint(30, 204), DluSize(45, 12), 0,
                            wxTextValidator(wxFILTER_DIGITS));
  sizeHigh_ = new wxTextCtrl(this, kIdBootSizeHigh, wxString(), DluPoint(85, 204), DluSize(45, 12), 0,
                             wxTextValidator(wxFILTER_DIGITS));
  sizeLow_->SetMaxLength(9);
  sizeHigh_->SetMaxLength(9);

  // wxRB_GROUP starts the group, so this button and the three after it exclude each other. They
  // are created in the order boot, day, week, month.
  everyBoot_ = new wxRadioButton(this, kIdBootEveryBoot, wxString::FromUTF8("At every boot"), DluPoint(290, 20),
                                 wxDefaultSize, wxRB_GROUP);
  everyDay_ = new wxRadioButton(this, kIdBootEveryDay, wxString::FromUTF8("At the first boot of every day"),
                                DluPoint(290, 36));
  everyWeek_ = new wxRadioButton(this, kIdBootEveryWeek, wxString::FromUTF8("At the first boot on"),
                                 DluPoint(290, 54));
  weekday_ = new wxChoice(this, kIdBootWeekday, RightOf(everyWeek_));
  everyMonth_ = new wxRadioButton(this, kIdBootEveryMonth, wxString::FromUTF8("At the first boot on day"),
                                  DluPoint(290, 78));
  monthDay_ = new wxChoice(this, kIdBootMonthDay, RightOf(everyMonth_));
  Bind(wxEVT_CHECKBOX, &SchDleABD::OnDeleteFiles, this, kIdBootDeleteFiles);
}

void SchDleABD::Load(const std::u16string& key) {
  auto value = [&key](const WCHAR* name) { return StoredValue(key, name); };
  auto tick = [&value](wxCheckBox* box, const WCHAR* name) { box->SetValue(StoredValueTicks(value(name), false)); };
  // Month days run from 1 to 31. A missing MonthDay selects the item starting with "01".
  FillChoice(monthDay_, NumberItems(1, 31));
  const std::u16string monthDay = value(u"MonthDay");
  SelectItemStartingWith(monthDay_, monthDay.empty() ? u"01" : monthDay);

  // Of the triggers whose value ticks, the last in the order every boot
  // (also when empty), week, day, month is chosen.
  wxRadioButton* chosen = everyBoot_;
  const std::pair<wxRadioButton*, const WCHAR*> triggers[] = {
      {everyBoot_, u"EveryBoot"}, {everyWeek_, u"EveryWeek"}, {everyDay_, u"EveryDay"}, {everyMonth_, u"EveryMonth"}};
  // For example, EveryWeek "1" together with EveryMonth "1" chooses the month trigger, and with
  // nothing stored the trigger stays every boot.
  for (const auto& [button, name] : triggers)
    if (StoredValueTicks(value(name), button == everyBoot_)) chosen = button;
  // Setting one radio button in the group clears the others.
  chosen->SetValue(true);

  FillScheduleDriveList(drives_, true);
  // The list is filled with drives first, and then the ones stored under key are ticked.
  CheckScheduleDrives(drives_, key);
  tick(fillGaps_, u"FillGaps");
  tick(optimizeDir_, u"OptimizeDir");
  tick(freeSpace_, u"FreeSpace");
  tick(optimizeSystem_, u"OptimizeSystem");
  tick(excludeFiles_, u"ExcludeFiles");
  tick(deleteFiles_, u"DeleteFiles");
  tick(excludeSize_, u"ExcludeFilesSize");
  // ChangeValue sets the text without sending a text-change event.
  sizeLow_->ChangeValue(ToWx(value(u"ExcludeSizeLow")));
  sizeHigh_->ChangeValue(ToWx(value(u"ExcludeSizeHigh")));
  FillChoice(weekday_, WeekdayItems());
  const std::u16string weekday = value(u"WeekDay");
  SelectItemStartingWith(weekday_, weekday.empty() ? u"Monday" : weekday);
}

BootSchedule SchDleABD::Schedule() {
  BootSchedule s;
  // This is wxNOT_FOUND, -1, when nothing is selected.
  s.weekDayN = weekday_->GetSelection();
  s.weekDay = ChoiceText(weekday_);
  s.monthDay = ChoiceText(monthDay_);
  s.fillGaps = fillGaps_->GetValue();
  s.optimizeDir = optimizeDir_->GetValue();
  s.freeSpace = freeSpace_->GetValue();
  s.optimizeSystem = optimizeSystem_->GetValue();
  s.excludeFiles = excludeFiles_->GetValue();
  s.excludeFilesSize = excludeSize_->GetValue();
  s.excludeSizeLow = FromWx(sizeLow_->GetValue());
  s.excludeSizeHigh = FromWx(sizeHigh_->GetValue());
  s.deleteFiles = deleteFiles_->GetValue();
  // Any state with week, day and month all cleared maps to every boot.
  s.trigger = everyWeek_->GetValue()    ? BootTrigger::EveryWeek
              : everyDay_->GetValue()   ? BootTrigger::EveryDay
              : everyMonth_->GetValue() ? BootTrigger::EveryMonth
                                        : BootTrigger::EveryBoot;
  // Each ticked drive is followed by a space.
  s.drives = ScheduleDrivesText(TickedScheduleDrives(drives_));
  return s;
}

void SchDleABD::OnDeleteFiles(wxCommandEvent&) {
  // Clearing the box shows nothing; only ticking it brings up the warning.
  if (!deleteFiles_->GetValue()) return;
  MessageBoxW(this,
              u"Before this schedule runs, every file that matches an entry of the deletion list will be "
              u"deleted. The list as it stands at the time of the run counts, not as it stands now.",
              u"Quarn Defrag", MB_ICONINFORMATION);
}
