// AutoSchedule: what the wizard's automatic options page holds, and the 30
// values it is saved as, in the order in which they are written.
#pragma once

#include <string>
#include <vector>

#include "schedule_choices.h"
#include "schedule_value.h"

// The five triggers of an automatic schedule; exactly one is chosen.
enum class AutoTrigger { Regular, ScreenSaver, IdleTime, EveryWeek, EveryMonth };

struct AutoSchedule : ScheduleChoices {
  std::u16string adTime;            // the interval list's text ("30 Minutes")
  ClockTime weekTime;
  ClockTime monthTime;
  bool everyStartup = false;
  bool repeat = false;
  AutoTrigger trigger = AutoTrigger::Regular;
  bool ssr = false;
  std::u16string ssrDays = u"01";
  bool itr = false;
  std::u16string itrDays = u"01";
  std::u16string idleTime;          // the idle list's text ("05 Minutes")
  std::u16string factor = u"10";
};

// The 30 values, WeekDayN first and Enabled ("1") last.
std::vector<ScheduleValue> AutoScheduleValues(const AutoSchedule& schedule);

// Writes the 30 values into settings key + subkey ("AutoDefrag\<name>", or
// "AutoDefrag" for the template).
void SaveAutoSchedule(const std::u16string& subkey, const AutoSchedule& schedule);
