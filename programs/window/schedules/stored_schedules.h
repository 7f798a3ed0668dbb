// The schedules stored under the settings key: listing their keys for the
// Scheduler page and deleting one.
#pragma once

#include <string>
#include <vector>

#include "schedule_key.h"

// The keys ("AutoDefrag\<name>", then "AutoBTDefrag\<name>") of every
// record, each parent's subkeys in the registry's order; the parent keys are
// created when missing. A name of more than 1024 characters is passed over.
std::vector<std::u16string> StoredScheduleKeys();

// Deletes the record of that kind and name. ERROR_SUCCESS, or the error of
// the delete.
LSTATUS DeleteScheduleRecord(ScheduleKind kind, const std::u16string& name);
