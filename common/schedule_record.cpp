/*
 * Converts a schedule record's values between their stored text and what the programs use: switch
 * texts are read under the caller's SwitchRule, and drive lists are joined and split at single
 * blanks.
 */
#include "schedule_record.h"

std::u16string OnOffText(bool on) { return on ? kSettingOn : kSettingOff; }

bool SwitchIsOn(std::u16string_view text, SwitchRule rule, bool whenUnclear) {
  switch (rule) {
    case SwitchRule::kExact:
      if (text == kSettingOn) return true;
      if (text == kSettingOff) return false;
      return whenUnclear;
    case SwitchRule::kNotZero:
      if (text.empty()) return whenUnclear;
      return text != kSettingOff;
    case SwitchRule::kFirstNotZero:
      if (text.empty()) return whenUnclear;
      // Only the first character counts, so "01" reads as off and "10" as on.
      return text[0] != kSettingOff[0];
  }
  return whenUnclear;
}

std::u16string JoinScheduleDrives(const std::vector<std::u16string>& drives, DriveListEnd end) {
  std::u16string text;
  for (const std::u16string& drive : drives) {
    // The blank goes in only once the text is non-empty, so {"C:","D:"} gives "C: D:".
    if (end == DriveListEnd::kNoTrailingBlank && !text.empty()) text += u' ';
    text += drive;
    if (end == DriveListEnd::kBlankAfterEach) text += u' ';
  }
  return text;
}

std::vector<std::u16string> SplitScheduleDrives(std::u16string_view text) {
  std::vector<std::u16string> drives;
  size_t start = 0;
  while (start < text.size()) {
    const size_t blank = text.find(u' ', start);
    const size_t end = blank == std::u16string_view::npos ? text.size() : blank;
    drives.emplace_back(text.substr(start, end - start));
    if (blank == std::u16string_view::npos) break;
    // A blank at the very end leaves start equal to the size and ends the loop, so "C: " gives
    // just "C:".
    start = blank + 1;
  }
  return drives;
}
