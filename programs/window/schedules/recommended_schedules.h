// The two built-in schedules of the Recommended button: an idle-time
// automatic schedule on the Windows drive and a weekly boot-time schedule on
// every listed drive.
#pragma once

#include <string>
#include <vector>

#include "schedule_value.h"

// The values of "Recommended-Schedule-1" under AutoDefrag; drives "C:", the
// Windows drive.
std::vector<ScheduleValue> RecommendedAutoValues(const std::u16string& windowsDrive);
// The values of "Recommended-Schedule-2" under AutoBTDefrag; drives joined
// by single blanks.
std::vector<ScheduleValue> RecommendedBootValues(const std::vector<std::u16string>& drives);

// Writes "AutoDefrag\Recommended-Schedule-1" (empty default value first,
// then each value; other values of an existing record stay), its drive the
// first two characters of WindowsDirectory.
void WriteRecommendedAutoSchedule();
// Writes "AutoBTDefrag\Recommended-Schedule-2" the same way for the drives
// of the main page's drive list.
void WriteRecommendedBootSchedule(const std::vector<std::u16string>& drives);
