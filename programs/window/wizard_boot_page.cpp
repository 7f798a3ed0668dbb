/*
 * Builds the boot-time schedule page and moves a schedule between the stored settings and its
 * controls. The constructor places four trigger radio buttons at x 290, with the weekday and
 * month-day lists on their rows, beside the shared pass column. Load fills both day lists, selects
 * stored or default items, picks a trigger and loads the column for fixed drives only. Schedule
 * then reads the controls back into a BootSchedule.
 */
#include "wizard_boot_page.h"

#include <wx/choice.h>
#include <wx/radiobut.h>

#include "dialog_units.h"
#include "schedule_lists.h"
#include "schedule_record.h"
#include "wizard_controls.h"

SchDleABD::SchDleABD(wxWindow* mainWindow)
    : WizardPage(mainWindow, 165, kIdBootGroup, "Next >"),
      passes_(this, WizardPassIds{kIdBootDrives, kIdBootFillGaps, kIdBootOptimizeDir, kIdBootFreeSpace,
                                  kIdBootOptimizeSystem, kIdBootExcludeFiles, kIdBootDeleteFiles,
                                  kIdBootExcludeSize, kIdBootSizeLow, kIdBootSizeHigh}) {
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
}

void SchDleABD::Load(const std::u16string& key) {
  auto value = [&key](const WCHAR* name) { return StoredValue(key, name); };
  FillChoice(monthDay_, NumberItems(1, 31));
  const std::u16string monthDay = value(kValueMonthDay);
  SelectItemStartingWith(monthDay_, monthDay.empty() ? u"01" : monthDay);

  // Of the triggers whose value ticks, the last in the order every boot
  // (also when empty), week, day, month is chosen.
  wxRadioButton* chosen = everyBoot_;
  const std::pair<wxRadioButton*, const WCHAR*> triggers[] = {
      {everyBoot_, kValueEveryBoot}, {everyWeek_, kValueEveryWeek}, {everyDay_, kValueEveryDay}, {everyMonth_, kValueEveryMonth}};
  // Day is checked after week here. A record whose week and day values both tick therefore opens
  // with "every day" chosen. Only "every boot" counts an empty value as ticked.
  for (const auto& [button, name] : triggers)
    if (StoredValueTicks(value(name), button == everyBoot_)) chosen = button;
  chosen->SetValue(true);

  // Passing true restricts the drive list to fixed drives.
  passes_.Load(key, true);
  FillChoice(weekday_, WeekdayItems());
  const std::u16string weekday = value(kValueWeekDay);
  SelectItemStartingWith(weekday_, weekday.empty() ? u"Monday" : weekday);
}

BootSchedule SchDleABD::Schedule() {
  BootSchedule s;
  s.weekDayN = weekday_->GetSelection();
  s.weekDay = ChoiceText(weekday_);
  s.monthDay = ChoiceText(monthDay_);
  passes_.Store(&s);
  // Week is tested before day here, which is the reverse of Load's order. "Every boot" is the
  // result when the other three buttons are off.
  s.trigger = everyWeek_->GetValue()    ? BootTrigger::EveryWeek
              : everyDay_->GetValue()   ? BootTrigger::EveryDay
              : everyMonth_->GetValue() ? BootTrigger::EveryMonth
                                        : BootTrigger::EveryBoot;
  return s;
}
