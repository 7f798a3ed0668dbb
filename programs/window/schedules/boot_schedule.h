// BootSchedule: what the wizard's boot-time options page holds, and the 18
// values it is saved as, in the order in which they are written.
#pragma once

#include <string>
#include <vector>

#include "schedule_choices.h"
#include "schedule_value.h"

// The four triggers of a boot-time schedule; exactly one is chosen.
enum class BootTrigger { EveryBoot, EveryWeek, EveryDay, EveryMonth };

struct BootSchedule : ScheduleChoices {
  BootTrigger trigger = BootTrigger::EveryBoot;
};

// The 18 values, WeekDayN first and Enabled ("1") last.
std::vector<ScheduleValue> BootScheduleValues(const BootSchedule& schedule);

// Writes the 18 values into settings key + subkey ("AutoBTDefrag\<name>", or
// "AutoBTDefrag" for the template).
void SaveBootSchedule(const std::u16string& subkey, const BootSchedule& schedule);
