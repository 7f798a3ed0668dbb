// ScheduleChoices: what an automatic and a boot-time schedule choose alike:
// the weekday and the day of the month their day triggers name, the passes
// that run, the files skipped or deleted first, and the drives.
#pragma once

#include <string>

#include "pass_switches.h"

struct ScheduleChoices {
  int weekDayN = 1;                 // 0 = Sunday .. 6 = Saturday, -1 when none
  std::u16string weekDay = u"Monday";
  std::u16string monthDay = u"01";
  PassSwitches passes = kNoPasses;
  bool excludeFiles = false;
  bool excludeFilesSize = false;
  std::u16string excludeSizeLow;    // at most 9 digits, may be empty
  std::u16string excludeSizeHigh;
  bool deleteFiles = false;
  std::u16string drives;            // ScheduleDrivesText
};

// WeekDayN as stored: the number in decimal.
std::u16string WeekDayNumberText(int weekDayN);
