/*
 * Counts a date's day of the year from 0, adding the leap day only to dates after February.
 */
#include "calendar_day.h"

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DayOfYear(int year, int month, int day) {
  // Days before each month in a common year.
  static constexpr int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  if (month < 1 || month > 12) return day - 1;
  int days = kBefore[month - 1] + day - 1;
  // For 1 March 2024, 59 + 1 - 1 gives 59, and the leap day makes it 60.
  if (month > 2 && IsLeapYear(year)) ++days;
  return days;
}
