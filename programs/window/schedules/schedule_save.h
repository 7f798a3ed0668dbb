// Saving the wizard's schedule: the name test, the record's key, its values,
// and the template of its kind in the parent key.
#pragma once

#include <string>

#include "auto_schedule.h"
#include "boot_schedule.h"
#include "schedule_key.h"

// What the wizard's pages hold when Finish is pressed; only the kind's
// schedule is saved.
struct ScheduleDraft {
  ScheduleKind kind = ScheduleKind::Automatic;
  std::u16string name;
  AutoSchedule automatic;
  BootSchedule boot;
};

enum class ScheduleSaveResult {
  Saved,
  NameTaken,     // in use under either parent, empty, or a built-in name
  NameRefused,   // longer than one key name can be, or holding "\"
  CreateFailed,  // the record's key could not be created; nothing was written
};

// Saves the draft as the record "<parent>\<name>", then again as the
// template of its kind. changing is the name of the schedule the wizard
// changes (nullptr for a new one): that name, in any letter case, is no
// longer taken. Nothing is written unless the answer is Saved.
ScheduleSaveResult SaveSchedule(const ScheduleDraft& draft, const std::u16string* changing);
