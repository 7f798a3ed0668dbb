/*
 * Formats schedule fields as the text stored in the settings, and writes name/value lists.
 */
#include "schedule_value.h"

#include <cstdio>

#include "settings.h"
#include "utf16_text.h"

std::u16string ClockTimeText(const ClockTime& time) {
  char text[32];
  // Two zero-padded numbers separated by a space: 7:05 gives "07 05".
  std::snprintf(text, sizeof text, "%02d %02d", time.hour, time.minute);
  return Utf16FromAscii(text);
}

std::u16string OnOffText(bool on) { return on ? u"1" : u"0"; }

std::u16string ScheduleDrivesText(const std::vector<std::u16string>& drives) {
  std::u16string text;
  // Each drive is followed by a space, so {"C:", "D:"} gives "C: D: ".
  for (const std::u16string& drive : drives) text += drive + u" ";
  return text;
}

void WriteScheduleValues(const std::u16string& subkey, const std::vector<ScheduleValue>& values) {
  for (const ScheduleValue& value : values) WriteSetting(subkey.c_str(), value.name, value.text.c_str());
}
