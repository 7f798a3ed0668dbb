/*
 * Builds the automatic-schedule page and moves a schedule between the stored settings and its
 * controls. The constructor lays out five trigger radio buttons in a column at x 290, with their
 * detail controls indented to 302 or placed on the same row by RightOf, beside the shared pass
 * column. Load fills most lists, selects the stored or default items and picks one trigger.
 * Schedule then reads every control back into an AutoSchedule and leaves its factor empty.
 */
#include "wizard_auto_page.h"

#include <cstdio>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include "dialog_units.h"
#include "schedule_lists.h"
#include "schedule_record.h"
#include "time_picker.h"
#include "utf16_text.h"
#include "wizard_controls.h"

namespace {

// A stored "%d %d" time; false when it is empty or lacks a number.
bool StoredTime(const std::u16string& text, ClockTime* time) {
  // sscanf must convert both numbers. "7 30" gives hour 7 and minute 30, while "7" converts only
  // one, so the caller leaves its picker as it was.
  return !text.empty() && std::sscanf(Utf8FromUtf16(text).c_str(), "%d %d", &time->hour, &time->minute) == 2;
}

}  // namespace

SchDleAD::SchDleAD(wxWindow* mainWindow, bool twelveHour)
    : WizardPage(mainWindow, 164, kIdAutoGroup, "Next >"),
      passes_(this, WizardPassIds{kIdAutoDrives, kIdAutoFillGaps, kIdAutoOptimizeDir, kIdAutoFreeSpace,
                                  kIdAutoOptimizeSystem, kIdAutoExcludeFiles, kIdAutoDeleteFiles,
                                  kIdAutoExcludeSize, kIdAutoSizeLow, kIdAutoSizeHigh}) {
  auto box = [this](int id, const char* text, int x, int y) {
    return new wxCheckBox(this, id, wxString::FromUTF8(text), DluPoint(x, y));
  };
  auto label = [this](const char* text, const wxPoint& at) {
    return new wxStaticText(this, wxID_ANY, wxString::FromUTF8(text), at);
  };
  // wxRB_GROUP starts a new radio group here, at the first of the five triggers.
  regular_ = new wxRadioButton(this, kIdAutoRegular, wxString::FromUTF8("Regularly"), DluPoint(290, 20),
                               wxDefaultSize, wxRB_GROUP);
  everyStartup_ = box(kIdAutoEveryStartup, "Once after every start of the computer", 302, 34);
  repeat_ = box(kIdAutoRepeat, "Every", 302, 52);
  interval_ = new wxChoice(this, kIdAutoInterval, RightOf(repeat_));

  screenSaver_ = new wxRadioButton(this, kIdAutoScreenSaver, wxString::FromUTF8("While the screen saver runs"),
                                   DluPoint(290, 76));
  screenSaverSpacing_ = box(kIdAutoScreenSaverSpacing, "At most once in", 302, 92);
  screenSaverDays_ = new wxChoice(this, kIdAutoScreenSaverDays, RightOf(screenSaverSpacing_));
  label("days", RightOf(screenSaverDays_));

  idle_ = new wxRadioButton(this, kIdAutoIdle, wxString::FromUTF8("When the computer is idle for"),
                            DluPoint(290, 116));
  idleMinutes_ = new wxChoice(this, kIdAutoIdleMinutes, RightOf(idle_));
  idleSpacing_ = box(kIdAutoIdleSpacing, "At most once in", 302, 134);
  idleDays_ = new wxChoice(this, kIdAutoIdleDays, RightOf(idleSpacing_));
  label("days", RightOf(idleDays_));

  everyWeek_ = new wxRadioButton(this, kIdAutoEveryWeek, wxString::FromUTF8("Every week on"), DluPoint(290, 158));
  weekday_ = new wxChoice(this, kIdAutoWeekday, RightOf(everyWeek_));
  weekTime_ = new ScheduleTimePicker(this, kIdAutoWeekTime, DluPoint(302, 178), twelveHour);

  everyMonth_ = new wxRadioButton(this, kIdAutoEveryMonth, wxString::FromUTF8("Every month on day"),
                                  DluPoint(290, 202));
  monthDay_ = new wxChoice(this, kIdAutoMonthDay, RightOf(everyMonth_));
  monthTime_ = new ScheduleTimePicker(this, kIdAutoMonthTime, DluPoint(302, 222), twelveHour);

  // The day lists come with the page.
  FillChoice(screenSaverDays_, NumberItems(1, 30));
  FillChoice(idleDays_, NumberItems(1, 30));
}

void SchDleAD::Load(const std::u16string& key) {
  auto value = [&key](const WCHAR* name) { return StoredValue(key, name); };
  auto tick = [&value](wxCheckBox* box, const WCHAR* name, bool emptyTicks = false) {
    box->SetValue(StoredValueTicks(value(name), emptyTicks));
  };
  // FillChoice clears the list first, so each Load rebuilds it without duplicates. An empty stored
  // interval falls back to the first item beginning with "30".
  FillChoice(interval_, IntervalItems());
  const std::u16string interval = value(kValueADTime);
  SelectItemStartingWith(interval_, interval.empty() ? u"30" : interval);

  // These two pass emptyTicks as true. The regular trigger gets the same treatment for an empty
  // value further down.
  tick(everyStartup_, kValueEveryStartup, true);
  tick(repeat_, kValueRepeat, true);

  tick(screenSaverSpacing_, kValueSSR);
  const std::u16string ssrDays = value(kValueSSRDays);
  SelectItemStartingWith(screenSaverDays_, ssrDays.empty() ? u"01" : ssrDays);
  FillChoice(idleMinutes_, IdleItems());
  const std::u16string idleTime = value(kValueIdleTime);
  SelectItemStartingWith(idleMinutes_, idleTime.empty() ? u"05" : idleTime);
  tick(idleSpacing_, kValueITR);
  const std::u16string itrDays = value(kValueITRDays);
  SelectItemStartingWith(idleDays_, itrDays.empty() ? u"01" : itrDays);

  FillChoice(weekday_, WeekdayItems());
  const std::u16string weekday = value(kValueWeekDay);
  SelectItemStartingWith(weekday_, weekday.empty() ? u"Monday" : weekday);
  ClockTime time;
  // One ClockTime serves both pickers. Each SetTime runs only after its own parse has converted
  // both numbers, so a half-read time never reaches a picker.
  if (StoredTime(value(kValueWeekTime), &time)) weekTime_->SetTime(time);
  if (StoredTime(value(kValueMonthTime), &time)) monthTime_->SetTime(time);
  FillChoice(monthDay_, NumberItems(1, 31));
  const std::u16string monthDay = value(kValueMonthDay);
  SelectItemStartingWith(monthDay_, monthDay.empty() ? u"01" : monthDay);

  // One trigger is chosen: of those whose value ticks, the last in the
  // order screen saver, idle time, regular (also when empty), week, month.
  wxRadioButton* chosen = nullptr;
  const std::pair<wxRadioButton*, const WCHAR*> triggers[] = {
      {screenSaver_, kValueSSD}, {idle_, kValueITD}, {regular_, kValueRegular}, {everyWeek_, kValueEveryWeek},
      {everyMonth_, kValueEveryMonth}};
  // Later entries overwrite chosen. If both the screen-saver and the week values tick, the week
  // button wins. Only regular_ passes true for an empty value.
  for (const auto& [button, name] : triggers)
    if (StoredValueTicks(value(name), button == regular_)) chosen = button;
  (chosen != nullptr ? chosen : regular_)->SetValue(true);

  // Passing false lets the drive list offer every drive, not only the fixed ones.
  passes_.Load(key, false);
}

bool SchDleAD::IdleTriggerChosen() const { return idle_->GetValue(); }

AutoSchedule SchDleAD::Schedule() {
  AutoSchedule s;
  // GetSelection gives wxNOT_FOUND (-1) when no weekday is selected, so weekDayN can be -1.
  s.weekDayN = weekday_->GetSelection();
  s.weekDay = ChoiceText(weekday_);
  s.monthDay = ChoiceText(monthDay_);
  s.adTime = ChoiceText(interval_);
  s.weekTime = weekTime_->Time();
  s.monthTime = monthTime_->Time();
  // s is an AutoSchedule passed where a ScheduleChoices pointer is expected. The column therefore
  // fills the drives, passes and exclusion fields of its base part.
  passes_.Store(&s);
  s.everyStartup = everyStartup_->GetValue();
  s.repeat = repeat_->GetValue();
  // The buttons are tested in the order screen saver, idle, week, month. Regular is the result
  // when none of the other four buttons is on.
  s.trigger = screenSaver_->GetValue() ? AutoTrigger::ScreenSaver
              : idle_->GetValue()      ? AutoTrigger::IdleTime
              : everyWeek_->GetValue() ? AutoTrigger::EveryWeek
              : everyMonth_->GetValue() ? AutoTrigger::EveryMonth
                                        : AutoTrigger::Regular;
  s.ssr = screenSaverSpacing_->GetValue();
  s.ssrDays = ChoiceText(screenSaverDays_);
  s.itr = idleSpacing_->GetValue();
  s.itrDays = ChoiceText(idleDays_);
  s.idleTime = ChoiceText(idleMinutes_);
  // Cleared so the returned schedule never carries a factor from this page.
  s.factor.clear();
  return s;
}
