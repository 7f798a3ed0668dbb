// The local date of the boot-time program, from the native clock calls.

#include "boot_program.h"
#include "calendar_day.h"

namespace boottime {

// Builds the local date and time from the native clock calls alone: the system time is turned into
// local time and split into fields, which GetLocalSystemTime narrows into a SYSTEMTIME and
// GetLocalDate then maps into the C library's calendar layout.
void GetLocalSystemTime(SYSTEMTIME* time) {
  LARGE_INTEGER system{}, local{};
  NtQuerySystemTime(&system);
  RtlSystemTimeToLocalTime(&system, &local);
  TIME_FIELDS fields{};
  RtlTimeToTimeFields(&local, &fields);
  time->wYear = static_cast<WORD>(fields.Year);
  time->wMonth = static_cast<WORD>(fields.Month);
  time->wDayOfWeek = static_cast<WORD>(fields.Weekday);
  time->wDay = static_cast<WORD>(fields.Day);
  time->wHour = static_cast<WORD>(fields.Hour);
  time->wMinute = static_cast<WORD>(fields.Minute);
  time->wSecond = static_cast<WORD>(fields.Second);
  time->wMilliseconds = static_cast<WORD>(fields.Milliseconds);
}

void GetLocalDate(CalendarRecord* date) {
  SYSTEMTIME now{};
  GetLocalSystemTime(&now);
  date->seconds = now.wSecond;
  date->minutes = now.wMinute;
  date->hours = now.wHour;
  date->dayOfMonth = now.wDay;
  // Months run 0-11 in the record, so a SYSTEMTIME month of 3 becomes 2.
  date->month = now.wMonth - 1;
  date->yearsSince1900 = now.wYear - 1900;
  date->weekday = now.wDayOfWeek;
  date->dayOfYear = DayOfYear(now.wYear, now.wMonth, now.wDay);
  // -1, as in the C library's record, means it is not known whether daylight time is in force.
  date->daylight = -1;
}

}  // namespace boottime
