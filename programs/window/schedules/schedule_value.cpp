/*
 * Turns wizard values into stored texts and writes a record's values one by one.
 */
#include "schedule_value.h"

#include <cstdio>

#include "schedule_record.h"
#include "settings.h"
#include "utf16_text.h"

// {9, 5} gives "09 05".
std::u16string ClockTimeText(const ClockTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d %02d", time.hour, time.minute);
  return Utf16FromAscii(text);
}

// {"C:", "D:"} gives "C: D: ", whose letters sit at positions 0 and 3.
std::u16string ScheduleDrivesText(const std::vector<std::u16string>& drives) {
  return JoinScheduleDrives(drives, DriveListEnd::kBlankAfterEach);
}

void WriteScheduleValues(const std::u16string& subkey, const std::vector<ScheduleValue>& values) {
  for (const ScheduleValue& value : values) WriteSetting(subkey.c_str(), value.name, value.text.c_str());
}
