/*
 * Formats WeekDayN as decimal text, so -1 is stored as "-1".
 */
#include "schedule_choices.h"

#include <cstdio>

#include "utf16_text.h"

std::u16string WeekDayNumberText(int weekDayN) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", weekDayN);
  return Utf16FromAscii(text);
}
