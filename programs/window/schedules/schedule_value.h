// One value of a schedule record: its name and its text as stored (REG_SZ).
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include "schedule_record.h"  // OnOffText

struct ScheduleValue {
  const WCHAR* name;
  std::u16string text;
};

// An hour (0 to 23) and a minute, stored as "%02d %02d".
struct ClockTime {
  int hour = 0;
  int minute = 0;
};

// "%02d %02d" of the time.
std::u16string ClockTimeText(const ClockTime& time);

// The drives a schedule runs on, as the wizard writes them: each drive ("C:")
// followed by one blank.
std::u16string ScheduleDrivesText(const std::vector<std::u16string>& drives);

// Writes every value in order into settings key + subkey.
void WriteScheduleValues(const std::u16string& subkey, const std::vector<ScheduleValue>& values);
